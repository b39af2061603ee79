#include "stream/station_address.h"

#include <algorithm>

#include "platform/text_convert.h"

namespace kestrune {
namespace {

// A blank or a control byte has no place in an address; one let through would end up in the
// request line, where CR LF starts a header line of the address's choosing.
bool IsForbiddenAddressByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

// Digits only, 1 to 65535; anything else is not a port.
std::optional<std::uint16_t> PortFromText(std::string_view text) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char c : text) {
    value = value * 10u + static_cast<unsigned>(c - '0');
    if (value > 65535) {
      return std::nullopt;
    }
  }
  if (value < 1) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<StationAddress> SplitStationAddress(std::string_view address,
                                                  std::size_t host_capacity,
                                                  std::size_t path_capacity) {
  address = address.substr(0, address.find('\0'));
  if (std::any_of(address.begin(), address.end(), IsForbiddenAddressByte)) {
    return std::nullopt;
  }

  const std::size_t scheme_end = address.find("//");
  const std::size_t host_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 2;
  const std::string_view rest = address.substr(host_start);

  // A ":" marks the port only before the path begins; inside the path or its query
  // ("/listen?t=12:30") it is part of the path.
  const std::size_t path_start = rest.find('/');
  const std::string_view authority = rest.substr(0, path_start);
  const std::size_t port_mark = authority.find(':');

  StationAddress result;
  result.secure = scheme_end != std::string_view::npos &&
                  EqualsIgnoreAsciiCase(address.substr(0, scheme_end), "https:");
  result.port = result.secure ? kHttpsPort : kHttpPort;
  if (port_mark != std::string_view::npos) {
    const std::optional<std::uint16_t> port = PortFromText(authority.substr(port_mark + 1));
    if (!port) {
      return std::nullopt;
    }
    result.port = *port;
  }
  if (path_start != std::string_view::npos) {
    const std::string_view path_text = rest.substr(path_start);
    if (path_text.size() >= path_capacity) {
      return std::nullopt;
    }
    result.path.assign(path_text);
  }

  const std::string_view host = authority.substr(0, port_mark);
  if (host.size() >= host_capacity) {
    return std::nullopt;
  }
  result.host.assign(host);
  return result;
}

}  // namespace kestrune
