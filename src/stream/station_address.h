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
  bool secure = false;     // https: TLS over the connection, verified
};

// The ports a station uses when its address names none.
inline constexpr std::uint16_t kHttpPort = 80;
inline constexpr std::uint16_t kHttpsPort = 443;

// The host and path buffers of the stream session hold this many bytes, terminator included.
inline constexpr std::size_t kStationAddressCapacity = 1024;

// Splits "[scheme://]host[:port][/path]". A scheme "https:" (in any letter case) makes the address
// secure, with port 443 unless it names one; whatever else stands before the first "//" is
// ignored (port 80). A ":" before the path marks the port, which must be all digits and 1 to 65535;
// a ":" inside the path or its query belongs to the path. An address holding a blank or a control
// byte (below 0x20, or DEL), a bad port, or a host or path of `capacity` bytes or more gives none.
// The address is read up to its first NUL byte. Pure function, safe from any thread.
std::optional<StationAddress> SplitStationAddress(
    std::string_view address, std::size_t host_capacity = kStationAddressCapacity,
    std::size_t path_capacity = kStationAddressCapacity);

}  // namespace kestrune
