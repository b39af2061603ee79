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
  std::string path = "/";  // always begins with "/"; the query, when there is one, included
  bool secure = false;     // https: TLS over the connection, verified

  bool operator==(const StationAddress&) const = default;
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

// Where the Location of a redirect leads from `base`, the address that answered with it, read as
// browsers and other players read it:
// - "http://host[:port]/path" or "https://..." (scheme in any letter case): that address;
// - "//host[:port]/path": that address, secure when `base` is;
// - "/path": another path on the same server; "?query": the same path with another query;
// - "path", "../path": a path relative to the folder of base's path.
// Dot segments ("." and "..") leave the path, a query stays, a fragment ("#...") is dropped,
// blanks around the text are ignored and a blank inside the path or query is sent as "%20".
// None when the Location is no station address: empty, another scheme ("ftp:", "icy:", also a
// bare "host:port", which reads as a scheme), a user name or password ("user@host"), no host, a
// bad port, a blank in the host, a control byte or DEL anywhere, or a host or path of `capacity`
// bytes or more. Pure function, safe from any thread.
std::optional<StationAddress> ResolveLocation(const StationAddress& base, std::string_view location,
                                              std::size_t host_capacity = kStationAddressCapacity,
                                              std::size_t path_capacity = kStationAddressCapacity);

}  // namespace kestrune
