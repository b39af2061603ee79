/*
 * Checks and takes apart typed web addresses, mostly with libcurl's URL parser, whose handles and
 * strings are held in owning pointers. SplitWebAddress() screens the characters, puts a scheme in
 * front where none stands, parses, and reads the parts back one by one. IsValidAddress() is
 * looser: it parses a rewritten copy and asks just for a host. NamesAHost() works on the text
 * alone, without the parser.
 */
#include "directory/web_address.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/text_convert.h"

namespace kestrune {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

bool IsBlankOrControl(char c) {
  // Where char is signed, bytes from 0x80 up (UTF-8 text) would be negative without the cast and
  // count as below 33.
  return static_cast<unsigned char>(c) < 33 || c == 0x7F;
}

// True when `text` begins with a scheme name and "://".
bool HasScheme(std::string_view text) {
  const std::size_t end = text.find("://");
  if (end == std::string_view::npos || end == 0) {
    return false;
  }
  const auto is_scheme_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  };
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), is_scheme_char);
}

// One part of a parsed address; none when the address has no such part.
std::optional<std::string> PartOf(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) {
    return std::nullopt;
  }
  const CurlText text(raw);
  return std::string(text.get());
}

// The address parsed by libcurl's URL parser, which knows only the schemes it supports.
CurlUrl Parse(const std::string& address) {
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

}  // namespace

std::optional<WebAddress> SplitWebAddress(std::string_view address) {
  if (address.empty() || std::any_of(address.begin(), address.end(), IsBlankOrControl)) {
    return std::nullopt;
  }
  const std::string full =
      HasScheme(address) ? std::string(address) : "http://" + std::string(address);
  const CurlUrl url = Parse(full);
  if (!url) {
    return std::nullopt;
  }
  WebAddress parts;
  const std::optional<std::string> scheme = PartOf(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = PartOf(url.get(), CURLUPART_HOST);
  // CURLU_DEFAULT_PORT makes libcurl supply 80 or 443 when the address names no port; without the
  // flag the part would be absent and the address refused below.
  const std::optional<std::string> port = PartOf(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || (*scheme != "http" && *scheme != "https") || !host || host->empty() || !port) {
    return std::nullopt;
  }
  const long port_number = std::strtol(port->c_str(), nullptr, 10);
  if (port_number <= 0 || port_number > 65535) {
    return std::nullopt;
  }
  parts.scheme = *scheme;
  parts.host = *host;
  parts.port = static_cast<std::uint16_t>(port_number);
  parts.target = PartOf(url.get(), CURLUPART_PATH).value_or("/");
  if (const std::optional<std::string> query = PartOf(url.get(), CURLUPART_QUERY)) {
    parts.target += "?" + *query;
  }
  if (curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const std::optional<std::string> whole = PartOf(url.get(), CURLUPART_URL);
  if (!whole) {
    return std::nullopt;
  }
  parts.url = *whole;
  return parts;
}

bool NamesAHost(std::string_view text) {
  std::string_view kept = TrimBlanks(text);
  if (const std::size_t separator = kept.find("://"); separator != std::string_view::npos) {
    kept.remove_prefix(separator + 3);
  }
  // By hand: the URL parser reads "http:///rss.xml" as the host "rss.xml".
  std::string_view host = kept.substr(0, kept.find_first_of("/?#"));
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
    host.remove_prefix(at + 1);
  }
  // Colons inside brackets belong to an IPv6 address, so "[::1]:8000" gives "[::1]". Without a
  // closing bracket, npos + 1 wraps to 0 and the host comes out empty.
  host =
      host.starts_with('[') ? host.substr(0, host.find(']') + 1) : host.substr(0, host.find(':'));
  return !host.empty();
}

bool IsValidAddress(std::string_view text) {
  std::string_view kept = TrimBlanks(text);
  if (kept.empty()) {
    return false;
  }
  // A scheme separator counts only when it starts before the last four characters.
  const std::size_t separator = kept.find("://");
  if (separator != std::string_view::npos && kept.size() >= 4 && separator < kept.size() - 4) {
    kept.remove_prefix(separator + 3);
  }
  const std::string candidate = "http://" + std::string(kept);
  if (std::any_of(candidate.begin(), candidate.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 33; })) {
    return false;
  }
  const CurlUrl url = Parse(candidate);
  if (!url) {
    return false;
  }
  const std::optional<std::string> host = PartOf(url.get(), CURLUPART_HOST);
  return host && !host->empty();
}

}  // namespace kestrune
