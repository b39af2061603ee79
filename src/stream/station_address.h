#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// Where a station streams from, split out of the address the user typed or the directory gave.
struct StationAddress {
  std::string host;
  std::uint16_t port = 80;
  std::string path = "/";  // always begins with "/"
};

// The host and path buffers of the stream session hold this many bytes, terminator included.
inline constexpr std::size_t kStationAddressCapacity = 1024;

// Splits "[scheme://]host[:port][/path]". Whatever stands before the first "//" is ignored. The
// first ":" after the host start marks the port, even when it stands inside the path (the path is
// then cut there); the port is read like atoi() and wraps into 16 bits. A host or path of
// `capacity` bytes or more gives none. The address is read up to its first NUL byte.
// Pure function, safe from any thread.
std::optional<StationAddress> SplitStationAddress(
    std::string_view address, std::size_t host_capacity = kStationAddressCapacity,
    std::size_t path_capacity = kStationAddressCapacity);

}  // namespace kestrune
