/*
 * Runs one libcurl transfer into a bounded buffer and turns its outcome into an error number and
 * an answer length. The caller constructs the transfer, has Configure register the callbacks, adds
 * its own options, performs the request and passes the resulting code to Finish. While libcurl
 * runs, the write callback fills the buffer and the progress callback watches for cancellation and
 * stalls. A callback that ends the transfer early first sets a flag, because libcurl's code alone
 * does not tell why; Finish reads those flags before it looks at the code.
 */
#include "directory/curl_transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "directory/html_entities.h"

namespace kestrune {

namespace {

// OpenSSL's own variables for the trusted certificates, which libcurl does not read by itself:
// with them set, every https request trusts what the stream client trusts. Verification itself
// is never switched off.
bool TrustWhatOpensslTrusts(CURL* h) {
  bool set = true;
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    set &= curl_easy_setopt(h, CURLOPT_CAINFO, file) == CURLE_OK;
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
    set &= curl_easy_setopt(h, CURLOPT_CAPATH, dir) == CURLE_OK;
  }
  return set;
}

}  // namespace

CurlTransfer::CurlTransfer(const DirectoryClient& client, std::span<char> buffer)
    : client_(client), buffer_(buffer), last_activity_(std::chrono::steady_clock::now()) {}

// Clearing brings the vector's size back to 0 to match filled_, so a caller can pass the same
// vector to one transfer after another.
CurlTransfer::CurlTransfer(const DirectoryClient& client, std::vector<char>& growing,
                           std::size_t limit)
    : client_(client),
      growing_(&growing),
      limit_(limit),
      last_activity_(std::chrono::steady_clock::now()) {
  growing.clear();
}

char* CurlTransfer::Room(std::size_t count) {
  if (growing_ == nullptr) {
    return buffer_.data() + filled_;
  }
  // OnData starts a piece only where a whole one fits, so filled_ + count never exceeds limit_ and
  // the cap below cannot leave too little room. Growth may move the storage, so the returned
  // pointer holds only until the next call.
  if (growing_->size() < filled_ + count) {
    try {
      // Doubling keeps the copies linear in the answer's size.
      growing_->resize(std::min(limit_, std::max(filled_ + count, 2 * growing_->size())));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return growing_->data() + filled_;
}

bool CurlTransfer::Configure(CURL* h, const char* url, const char* protocols) {
  bool set = true;
  set &= curl_easy_setopt(h, CURLOPT_URL, url) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK;
  // libcurl keeps the last value set, so a caller with its own user agent must set it after
  // Configure, as FetchOnce does.
  set &= curl_easy_setopt(h, CURLOPT_USERAGENT, "Kestrune") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(client_.Timeouts().connect.count())) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnData) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_WRITEDATA, this) == CURLE_OK;
  // libcurl calls the progress function only with this option at 0; without it neither a cancel
  // nor a stall would be noticed.
  set &= curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnProgress) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_XFERINFODATA, this) == CURLE_OK;
  set &= TrustWhatOpensslTrusts(h);
  return set;
}

std::size_t CurlTransfer::OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  const std::size_t total = size * count;
  std::size_t taken = 0;
  while (taken < total) {
    const std::size_t in_piece = transfer.filled_ % kReadPieceSize;
    // Checked only at the start of a piece: with pieces of 100 and a capacity of 250, a third
    // piece is refused at 200 bytes and the last 50 stay unused.
    if (in_piece == 0 && transfer.Capacity() - transfer.filled_ < kReadPieceSize) {
      transfer.stopped_ = true;
      return 0;  // anything short of `total` ends the transfer
    }
    const std::size_t chunk = std::min(total - taken, kReadPieceSize - in_piece);
    char* room = transfer.Room(chunk);
    if (room == nullptr) {
      transfer.out_of_memory_ = true;
      return 0;
    }
    std::memcpy(room, data + taken, chunk);
    transfer.filled_ += chunk;
    taken += chunk;
  }
  return total;
}

// Called about once a second while nothing moves, and on every received piece.
int CurlTransfer::OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  if (transfer.client_.Cancelled()) {
    transfer.cancelled_ = true;
    return 1;
  }
  const auto now = std::chrono::steady_clock::now();
  // The stall clock starts in the constructor, so connecting counts too. Only received bytes
  // restart it, not sent ones.
  if (received != transfer.last_received_) {
    transfer.last_received_ = received;
    transfer.last_activity_ = now;
  } else if (now - transfer.last_activity_ >= transfer.client_.Timeouts().stall) {
    transfer.stalled_ = true;
    return 1;
  }
  return 0;
}

// The one place where libcurl's outcome becomes an error number.
int CurlTransfer::ErrorNumber(CURLcode code, bool answered, bool secure) const {
  if (code == CURLE_OK) {
    return http_error::kOk;
  }
  // The order matters: a cancel or lack of memory must win over `answered`, which would otherwise
  // pass the broken read off as a partial answer.
  if (cancelled_) {
    return http_error::kCancelled;
  }
  if (out_of_memory_) {
    return http_error::kInternal;
  }
  if (stopped_ || answered) {
    return http_error::kOk;
  }
  if (stalled_) {
    return http_error::kTimeout;
  }
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return http_error::kTimeout;
    case CURLE_COULDNT_CONNECT:
      return http_error::kCannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
      return http_error::kNameNotResolved;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return http_error::kConnectionAborted;
    case CURLE_WEIRD_SERVER_REPLY:
      return http_error::kInvalidServerResponse;
    case CURLE_TOO_MANY_REDIRECTS:
      return http_error::kRedirectFailed;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return http_error::kUnsupportedScheme;
    case CURLE_URL_MALFORMAT:
      return http_error::kInvalidUrl;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return secure ? http_error::kSecureChannel : http_error::kInternal;
    default:
      return http_error::kInternal;
  }
}

HttpResult CurlTransfer::Finish(CURLcode code, bool answered, bool secure) const {
  HttpResult result;
  result.error = ErrorNumber(code, answered, secure);
  if (result.error != http_error::kOk) {
    return result;
  }
  // Reached only on success; after an error a growing buffer keeps its enlarged size and must not
  // be read as an answer.
  result.length = filled_;
  // The end of the answer counts as reached only where one more piece would still have fitted.
  result.complete = !stopped_ && code == CURLE_OK && Capacity() - filled_ >= kReadPieceSize;
  if (growing_ != nullptr) {
    growing_->resize(filled_);
    if (result.complete) {
      const std::string rewritten = RewriteEntities(std::string_view(growing_->data(), filled_));
      result.length = std::min(rewritten.size(), limit_);
      growing_->assign(rewritten.begin(),
                       rewritten.begin() + static_cast<std::ptrdiff_t>(result.length));
    }
    return result;
  }
  if (result.complete) {
    const std::string rewritten = RewriteEntities(std::string_view(buffer_.data(), filled_));
    // The rewritten text is cut to the buffer should it come out longer; the rest of a fixed
    // buffer is zeroed so no raw bytes remain behind a shorter one.
    result.length = std::min(rewritten.size(), buffer_.size());
    std::memcpy(buffer_.data(), rewritten.data(), result.length);
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(result.length), buffer_.end(), '\0');
  }
  return result;
}

}  // namespace kestrune
