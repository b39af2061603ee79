#include "stream/station_address.h"

#include <algorithm>

namespace kestrune {
namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi() as the port rule needs it, without its undefined behaviour on overflow: the value is
// kept modulo 65536, which is what storing atoi()'s result in 16 bits did for every sane input.
std::uint16_t PortFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  return negative ? static_cast<std::uint16_t>(0u - value) : value;
}

}  // namespace

std::optional<StationAddress> SplitStationAddress(std::string_view address,
                                                  std::size_t host_capacity,
                                                  std::size_t path_capacity) {
  address = address.substr(0, address.find('\0'));

  std::size_t host_start = address.find("//");
  host_start = host_start == std::string_view::npos ? 0 : host_start + 2;
  const std::string_view rest = address.substr(host_start);

  const std::size_t path_start = rest.find('/');
  const std::size_t port_mark = rest.find(':');

  StationAddress result;
  std::string_view path_text;
  if (path_start != std::string_view::npos) {
    path_text = rest.substr(path_start);
  }
  if (port_mark != std::string_view::npos) {
    result.port = PortFromText(rest.substr(port_mark + 1));
    if (path_start != std::string_view::npos && port_mark > path_start) {
      // A ":" inside the path cuts the path there.
      path_text = rest.substr(path_start, port_mark - path_start);
    }
  }
  if (path_start != std::string_view::npos) {
    if (path_text.size() >= path_capacity) {
      return std::nullopt;
    }
    result.path.assign(path_text);
  }

  const std::string_view host = rest.substr(0, std::min(path_start, port_mark));
  if (host.size() >= host_capacity) {
    return std::nullopt;
  }
  result.host.assign(host);
  return result;
}

}  // namespace kestrune
