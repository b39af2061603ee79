#include "directory/url_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>

#include "directory/html_entities.h"

namespace kestrune {
namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// One fetch's state, on the fetching thread's stack; the callbacks run on that thread, inside
// curl_easy_perform.
struct Fetch {
  std::span<char> buffer;
  std::size_t filled = 0;
  bool stopped = false;  // a piece no longer fitted
  const DirectoryClient* client = nullptr;
  bool cancelled = false;
  bool stalled = false;
  std::chrono::milliseconds stall_limit{0};
  std::chrono::steady_clock::time_point last_activity;
  curl_off_t last_received = 0;

  static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user);
  static int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t);
};

std::size_t Fetch::OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto& fetch = *static_cast<Fetch*>(user);
  const std::size_t total = size * count;
  std::size_t taken = 0;
  while (taken < total) {
    const std::size_t in_piece = fetch.filled % kReadPieceSize;
    if (in_piece == 0 && fetch.buffer.size() - fetch.filled < kReadPieceSize) {
      fetch.stopped = true;
      return 0;  // short of `total`: libcurl ends the transfer
    }
    const std::size_t chunk = std::min(total - taken, kReadPieceSize - in_piece);
    std::memcpy(fetch.buffer.data() + fetch.filled, data + taken, chunk);
    fetch.filled += chunk;
    taken += chunk;
  }
  return total;
}

int Fetch::OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto& fetch = *static_cast<Fetch*>(user);
  if (fetch.client->Cancelled()) {
    fetch.cancelled = true;
    return 1;
  }
  const auto now = std::chrono::steady_clock::now();
  if (received != fetch.last_received) {
    fetch.last_received = received;
    fetch.last_activity = now;
  } else if (now - fetch.last_activity >= fetch.stall_limit) {
    fetch.stalled = true;
    return 1;
  }
  return 0;
}

// The one place where libcurl's outcome becomes an error number. Once a status line has
// arrived, a broken read still counts as a (partial) answer.
int ErrorNumber(CURLcode code, const Fetch& fetch, bool answered) {
  if (code == CURLE_OK) {
    return http_error::kOk;
  }
  if (fetch.cancelled) {
    return http_error::kCancelled;
  }
  if (fetch.stopped || answered) {
    return http_error::kOk;
  }
  if (fetch.stalled) {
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
      return http_error::kSecureChannel;
    default:
      return http_error::kInternal;
  }
}

}  // namespace

HttpResult FetchWebAddress(const DirectoryClient& client, std::span<char> buffer,
                           const WebAddress& address, const FetchOptions& options) {
  HttpResult result;
  if (client.Cancelled()) {
    result.error = http_error::kCancelled;
    return result;
  }
  if (!InitializeHttpClient()) {
    result.error = http_error::kInternal;
    return result;
  }
  CurlEasy handle(curl_easy_init());
  if (!handle) {
    result.error = http_error::kInternal;
    return result;
  }
  Fetch fetch;
  fetch.buffer = buffer;
  fetch.client = &client;
  fetch.stall_limit = client.Timeouts().stall;
  fetch.last_activity = std::chrono::steady_clock::now();

  CURL* h = handle.get();
  bool set = true;
  set &= curl_easy_setopt(h, CURLOPT_URL, address.url.c_str()) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_USERAGENT, "Kestrune") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(client.Timeouts().connect.count())) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Fetch::OnData) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_WRITEDATA, &fetch) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Fetch::OnProgress) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_XFERINFODATA, &fetch) == CURLE_OK;
  if (!options.ca_file.empty()) {
    set &= curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str()) == CURLE_OK;
  }
  if (!set) {
    result.error = http_error::kInternal;
    return result;
  }

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  result.error = ErrorNumber(code, fetch, status != 0);
  if (result.error != http_error::kOk) {
    return result;
  }
  result.length = fetch.filled;
  // The end counts as reached only where one more piece would still have fitted.
  result.complete =
      !fetch.stopped && code == CURLE_OK && buffer.size() - fetch.filled >= kReadPieceSize;
  if (result.complete) {
    const std::string rewritten = RewriteEntities(std::string_view(buffer.data(), fetch.filled));
    result.length = std::min(rewritten.size(), buffer.size());
    std::memcpy(buffer.data(), rewritten.data(), result.length);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(result.length), buffer.end(), '\0');
  }
  return result;
}

}  // namespace kestrune
