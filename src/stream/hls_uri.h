#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stream/station_address.h"

namespace kestrune {

// The address an HLS playlist was read from, as the base of the relative URIs inside it; none
// unless it is an "http://" or "https://" address (any letter case) with a host.
std::optional<StationAddress> HlsBaseAddress(std::string_view url);

// `uri`, written in a playlist read from `base`, resolved as a browser resolves a link
// (ResolveLocation: absolute, "//host", "/path", "?query" and relative paths with "." and ".."),
// written out as "http://" or "https://", the host, ":port" unless it is the scheme's own, and
// the path with its query. Bytes past ASCII are sent percent-encoded. None when the result is no
// address the player can ask for: another scheme, a relative URI without a base, a host of other
// bytes than letters, digits, '.', '-' and '_', or a host or path too long for the connection.
// Pure function, safe on any thread.
std::optional<std::string> ResolveHlsUri(const std::optional<StationAddress>& base,
                                         std::string_view uri);

}  // namespace kestrune
