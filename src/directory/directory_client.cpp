#include "directory/directory_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "directory/html_entities.h"
#include "kestrune/build_config.h"

namespace kestrune {
namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// libcurl's global state is set up once per process, before the first handle, and never torn
// down: threads that were started and forgotten may still hold handles at exit.
bool InitializeHttpOnce() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    LookupHtmlEntity("amp");  // builds the entity table before any request thread runs
  });
  return started;
}

bool IsHostNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// A path goes into the request line as it is, so it must start with "/" and hold only visible
// ASCII; the directory's query values are escaped before they get here.
bool IsUsablePath(std::string_view path) {
  return !path.empty() && path.front() == '/' &&
         std::all_of(path.begin(), path.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// One request's state, on the requesting thread's stack. The callbacks below run on that same
// thread, inside curl_easy_perform.
struct Transfer {
  std::span<char> buffer;
  std::size_t filled = 0;
  bool stopped = false;  // a piece no longer fitted into the buffer
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;
  bool stalled = false;
  std::chrono::milliseconds stall_limit{0};
  std::chrono::steady_clock::time_point last_activity;
  curl_off_t last_received = 0;
  // The header of the response in hand: its status and whether it names a place to go.
  int status = 0;
  bool location = false;
  // The header of the answer itself (not of a redirect being followed) has arrived.
  bool answered = false;
};

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// Sees the header lines of every response, the redirects that libcurl follows included, so that
// only the header of the last one counts as an answer: a redirect whose target cannot be reached
// is then a failure, not an empty answer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t total = size * count;
  const std::string_view line(data, total);
  if (line.starts_with("HTTP/")) {
    const std::size_t space = line.find(' ');
    transfer.status = 0;
    for (std::size_t i = space + 1; space != std::string_view::npos && i < line.size() &&
                                    i < space + 4 && line[i] >= '0' && line[i] <= '9';
         ++i) {
      transfer.status = transfer.status * 10 + (line[i] - '0');
    }
    transfer.location = false;
    transfer.answered = false;
  } else if (StartsWithIgnoringCase(line, "location:")) {
    // libcurl follows a redirect status with a Location that is not blank.
    const std::string_view value = line.substr(9);
    transfer.location = value.find_first_not_of(" \t\r\n") != std::string_view::npos;
  } else if (line == "\r\n" || line == "\n") {
    const bool interim = transfer.status >= 100 && transfer.status < 200;
    const bool followed = transfer.status >= 300 && transfer.status < 400 && transfer.location;
    transfer.answered = !interim && !followed;
  }
  return total;
}

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t total = size * count;
  std::size_t taken = 0;
  while (taken < total) {
    const std::size_t in_piece = transfer.filled % kReadPieceSize;
    if (in_piece == 0 && transfer.buffer.size() - transfer.filled < kReadPieceSize) {
      transfer.stopped = true;
      return 0;  // anything short of `total` ends the transfer
    }
    const std::size_t chunk = std::min(total - taken, kReadPieceSize - in_piece);
    std::memcpy(transfer.buffer.data() + transfer.filled, data + taken, chunk);
    transfer.filled += chunk;
    taken += chunk;
  }
  return total;
}

// Called about once a second while nothing moves, and on every received piece.
int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.cancel->load(std::memory_order_acquire)) {
    transfer.cancelled = true;
    return 1;
  }
  const auto now = std::chrono::steady_clock::now();
  if (received != transfer.last_received) {
    transfer.last_received = received;
    transfer.last_activity = now;
  } else if (now - transfer.last_activity >= transfer.stall_limit) {
    transfer.stalled = true;
    return 1;
  }
  return 0;
}

// The one place where libcurl's outcome becomes an error number. Once the answer's header has
// arrived, a broken or timed-out read still counts as a (partial) answer.
int ErrorNumber(CURLcode code, const Transfer& transfer) {
  if (code == CURLE_OK) {
    return http_error::kOk;
  }
  if (transfer.cancelled) {
    return http_error::kCancelled;
  }
  if (transfer.stopped || transfer.answered) {
    return http_error::kOk;
  }
  if (transfer.stalled) {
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
    default:
      return http_error::kInternal;
  }
}

}  // namespace

bool InitializeHttpClient() {
  return InitializeHttpOnce();
}

std::optional<HostPort> ParseHostPort(std::string_view host) {
  HostPort result;
  std::string_view port_text;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos || close == 1) {
      return std::nullopt;
    }
    const std::string_view address = host.substr(1, close - 1);
    if (!std::all_of(address.begin(), address.end(), [](char c) {
          return c == ':' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                 (c >= 'A' && c <= 'F');
        })) {
      return std::nullopt;
    }
    result.name = std::string(host.substr(0, close + 1));
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        return std::nullopt;
      }
      port_text = rest.substr(1);
      if (port_text.empty()) {
        return std::nullopt;
      }
    }
  } else {
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsHostNameByte)) {
      return std::nullopt;
    }
    result.name = std::string(name);
    if (colon != std::string_view::npos) {
      port_text = host.substr(colon + 1);
      if (port_text.empty()) {
        return std::nullopt;
      }
    }
  }
  if (!port_text.empty()) {
    unsigned port = 0;
    for (const char c : port_text) {
      if (c < '0' || c > '9' || port > 65535) {
        return std::nullopt;
      }
      port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port == 0 || port > 65535) {
      return std::nullopt;
    }
    result.port = static_cast<std::uint16_t>(port);
  }
  return result;
}

std::string DirectoryHostSetting() {
  const char* overridden = std::getenv("KESTRUNE_DIRECTORY");
  if (overridden != nullptr && *overridden != '\0') {
    return overridden;
  }
  return build_config::kDirectoryHost;
}

DirectoryClient::DirectoryClient(std::string directory_host, HttpTimeouts timeouts)
    : directory_host_(std::move(directory_host)), timeouts_(timeouts) {
  InitializeHttpOnce();
}

HttpResult DirectoryClient::Request(std::span<char> buffer, std::string_view host,
                                    std::string_view path, HttpVerb verb) const {
  HttpResult result;
  if (Cancelled()) {
    result.error = http_error::kCancelled;
    return result;
  }
  const std::optional<HostPort> endpoint = ParseHostPort(host);
  if (!endpoint || !IsUsablePath(path)) {
    result.error = http_error::kInvalidUrl;
    return result;
  }
  const std::string url =
      "http://" + endpoint->name + ":" + std::to_string(endpoint->port) + std::string(path);

  CurlEasy handle(curl_easy_init());
  if (!handle) {
    result.error = http_error::kInternal;
    return result;
  }
  Transfer transfer;
  transfer.buffer = buffer;
  transfer.cancel = &cancelled_;
  transfer.stall_limit = timeouts_.stall;
  transfer.last_activity = std::chrono::steady_clock::now();

  // Neither a body type nor "Expect: 100-continue" belongs to a POST without a body.
  CurlList headers;
  for (const char* header : {"Content-Type:", "Expect:"}) {
    curl_slist* appended = curl_slist_append(headers.get(), header);
    if (appended == nullptr) {
      result.error = http_error::kInternal;
      return result;
    }
    static_cast<void>(headers.release());
    headers.reset(appended);
  }

  CURL* h = handle.get();
  bool set = true;
  set &= curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_USERAGENT, "Kestrune") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(timeouts_.connect.count())) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts_.total.count())) ==
         CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnData) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
  if (verb == HttpVerb::kPost) {
    set &= curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
    set &= curl_easy_setopt(h, CURLOPT_POSTFIELDS, "") == CURLE_OK;
    set &= curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L) == CURLE_OK;
    set &= curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  } else {
    set &= curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  }
  if (!set) {
    result.error = http_error::kInternal;
    return result;
  }

  const CURLcode code = curl_easy_perform(h);
  result.error = ErrorNumber(code, transfer);
  if (result.error != http_error::kOk) {
    return result;
  }
  result.length = transfer.filled;
  // The end of the answer counts as reached only where one more piece would still have fitted.
  result.complete =
      !transfer.stopped && code == CURLE_OK && buffer.size() - transfer.filled >= kReadPieceSize;
  if (result.complete) {
    const std::string rewritten = RewriteEntities(std::string_view(buffer.data(), transfer.filled));
    result.length = std::min(rewritten.size(), buffer.size());
    std::memcpy(buffer.data(), rewritten.data(), result.length);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(result.length), buffer.end(), '\0');
  }
  return result;
}

HttpAnswer DirectoryClient::Post(std::string_view path, std::size_t capacity) const {
  std::vector<char> buffer(capacity, '\0');
  const HttpResult result = Request(buffer, directory_host_, path, HttpVerb::kPost);
  HttpAnswer answer;
  answer.error = result.error;
  if (result) {
    answer.text.assign(buffer.data(), result.length);
  }
  return answer;
}

}  // namespace kestrune
