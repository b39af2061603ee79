#include "directory/directory_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "directory/curl_transfer.h"
#include "directory/html_entities.h"
#include "kestrune/build_config.h"
#include "platform/text_convert.h"

namespace kestrune {
namespace {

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

// What the header callback saw of the responses so far, on the requesting thread's stack; the
// callback runs on that same thread, inside curl_easy_perform.
struct HeaderState {
  // The header of the response in hand: its status and whether it names a place to go.
  int status = 0;
  bool location = false;
  // The header of the answer itself (not of a redirect being followed) has arrived.
  bool answered = false;
};

// Sees the header lines of every response, the redirects that libcurl follows included, so that
// only the header of the last one counts as an answer: a redirect whose target cannot be reached
// is then a failure, not an empty answer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& header = *static_cast<HeaderState*>(user);
  const std::size_t total = size * count;
  const std::string_view line(data, total);
  if (line.starts_with("HTTP/")) {
    const std::size_t space = line.find(' ');
    header.status = 0;
    for (std::size_t i = space + 1; space != std::string_view::npos && i < line.size() &&
                                    i < space + 4 && line[i] >= '0' && line[i] <= '9';
         ++i) {
      header.status = header.status * 10 + (line[i] - '0');
    }
    header.location = false;
    header.answered = false;
  } else if (StartsWithIgnoreAsciiCase(line, "location:")) {
    // libcurl follows a redirect status with a Location that is not blank.
    const std::string_view value = line.substr(9);
    header.location = value.find_first_not_of(" \t\r\n") != std::string_view::npos;
  } else if (line == "\r\n" || line == "\n") {
    const bool interim = header.status >= 100 && header.status < 200;
    const bool followed = header.status >= 300 && header.status < 400 && header.location;
    header.answered = !interim && !followed;
  }
  return total;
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

DirectoryClient::DirectoryClient(const DirectoryClient& parent, HttpTimeouts timeouts)
    : directory_host_(parent.directory_host_), timeouts_(timeouts), parent_(&parent) {
  InitializeHttpOnce();
}

HttpResult DirectoryClient::Request(std::span<char> buffer, std::string_view host,
                                    std::string_view path, HttpVerb verb) const {
  CurlTransfer transfer(*this, buffer);
  return Perform(transfer, host, path, verb);
}

HttpResult DirectoryClient::Perform(CurlTransfer& transfer, std::string_view host,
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
  HeaderState header;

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
  bool set = transfer.Configure(h, url.c_str(), "http");
  set &= curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts_.total.count())) ==
         CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_HEADERDATA, &header) == CURLE_OK;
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
  return transfer.Finish(code, header.answered, /*secure=*/false);
}

HttpAnswer DirectoryClient::Post(std::string_view path, std::size_t capacity) const {
  std::vector<char> buffer;
  CurlTransfer transfer(*this, buffer, capacity);
  const HttpResult result = Perform(transfer, directory_host_, path, HttpVerb::kPost);
  HttpAnswer answer;
  answer.error = result.error;
  if (result) {
    answer.text.assign(buffer.data(), result.length);
  }
  return answer;
}

}  // namespace kestrune
