#include "stream/hls_uri.h"

#include <algorithm>

#include "platform/text_convert.h"

namespace kestrune {
namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

bool IsHostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

std::string PercentEncodeNonAscii(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace

std::optional<StationAddress> HlsBaseAddress(std::string_view url) {
  url = TrimBlanks(url);
  if (!StartsWithIgnoreAsciiCase(url, kHttp) && !StartsWithIgnoreAsciiCase(url, kHttps)) {
    return std::nullopt;
  }
  std::optional<StationAddress> base = SplitStationAddress(url);
  if (!base || base->host.empty() ||
      !std::all_of(base->host.begin(), base->host.end(), IsHostByte)) {
    return std::nullopt;
  }
  return base;
}

std::optional<std::string> ResolveHlsUri(const std::optional<StationAddress>& base,
                                         std::string_view uri) {
  const std::string encoded = PercentEncodeNonAscii(TrimBlanks(uri));
  if (!base && !StartsWithIgnoreAsciiCase(encoded, kHttp) &&
      !StartsWithIgnoreAsciiCase(encoded, kHttps)) {
    return std::nullopt;
  }
  const std::optional<StationAddress> resolved =
      ResolveLocation(base.value_or(StationAddress{}), encoded);
  if (!resolved || resolved->host.empty() ||
      !std::all_of(resolved->host.begin(), resolved->host.end(), IsHostByte)) {
    return std::nullopt;
  }
  std::string text(resolved->secure ? kHttps : kHttp);
  text += resolved->host;
  if (resolved->port != (resolved->secure ? kHttpsPort : kHttpPort)) {
    text += ':' + std::to_string(resolved->port);
  }
  text += resolved->path;
  return text;
}

}  // namespace kestrune
