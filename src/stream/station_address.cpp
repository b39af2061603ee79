#include "stream/station_address.h"

#include <algorithm>
#include <vector>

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

// The port an authority names after its colon (`port_mark`), or the scheme's own without one;
// none for a port that is not one.
std::optional<std::uint16_t> PortOfAuthority(std::string_view authority, std::size_t port_mark,
                                             bool secure) {
  if (port_mark == std::string_view::npos) {
    return secure ? kHttpsPort : kHttpPort;
  }
  return PortFromText(authority.substr(port_mark + 1));
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The scheme of an absolute reference ("http" of "http://host/"); none for a relative one.
std::optional<std::string_view> SchemeOf(std::string_view reference) {
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c == ':') {
      return i == 0 ? std::nullopt : std::optional(reference.substr(0, i));
    }
    const bool later_byte = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!IsAsciiLetter(c) && (i == 0 || !later_byte)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// "/a/b/../c/./d" becomes "/a/c/d"; ".." never climbs above the root. A path that ends in a dot
// segment keeps its closing "/", so "/a/b/.." names the folder "/a/".
std::string RemoveDotSegments(std::string_view path) {
  if (path.starts_with('/')) {
    path.remove_prefix(1);
  }
  std::vector<std::string_view> kept;
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (segment == "..") {
      if (!kept.empty()) {
        kept.pop_back();
      }
    } else if (segment != ".") {
      kept.push_back(segment);
    }
    if (last) {
      if (segment == "." || segment == "..") {
        kept.emplace_back();
      }
      break;
    }
    path.remove_prefix(slash + 1);
  }
  std::string result;
  for (const std::string_view segment : kept) {
    result.append("/").append(segment);
  }
  return result.empty() ? "/" : result;
}

// A server that writes a blank into its Location means the blank; sent raw it would end the
// request line early.
std::string EncodeBlanks(std::string_view text) {
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    if (c == ' ') {
      encoded += "%20";
    } else {
      encoded += c;
    }
  }
  return encoded;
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
  const std::optional<std::uint16_t> port = PortOfAuthority(authority, port_mark, result.secure);
  if (!port) {
    return std::nullopt;
  }
  result.port = *port;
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

std::optional<StationAddress> ResolveLocation(const StationAddress& base, std::string_view location,
                                              std::size_t host_capacity,
                                              std::size_t path_capacity) {
  location = TrimBlanks(location.substr(0, location.find('\0')));
  location = location.substr(0, location.find('#'));
  if (location.empty() || std::any_of(location.begin(), location.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
      })) {
    return std::nullopt;
  }

  StationAddress result = base;
  std::string_view rest = location;  // the path and query of the reference
  bool names_server = false;
  if (const std::optional<std::string_view> scheme = SchemeOf(location)) {
    rest.remove_prefix(scheme->size() + 1);
    result.secure = EqualsIgnoreAsciiCase(*scheme, "https");
    if ((!result.secure && !EqualsIgnoreAsciiCase(*scheme, "http")) || !rest.starts_with("//")) {
      return std::nullopt;
    }
    names_server = true;
  } else {
    names_server = location.starts_with("//");
  }
  if (names_server) {
    rest.remove_prefix(2);
    const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    rest.remove_prefix(authority_end);
    if (authority.find_first_of("@ ") != std::string_view::npos) {
      return std::nullopt;
    }
    const std::size_t port_mark = authority.find(':');
    const std::string_view host = authority.substr(0, port_mark);
    if (host.empty()) {
      return std::nullopt;
    }
    result.host.assign(host);
    const std::optional<std::uint16_t> port = PortOfAuthority(authority, port_mark, result.secure);
    if (!port) {
      return std::nullopt;
    }
    result.port = *port;
  }

  const std::size_t query_start = std::min(rest.find('?'), rest.size());
  const std::string_view path = rest.substr(0, query_start);
  const std::string_view query = rest.substr(query_start);
  const std::string_view base_path =
      std::string_view(base.path).substr(0, base.path.find_first_of("?#"));
  std::string merged;
  if (names_server || path.starts_with('/')) {
    merged.assign(path);
  } else if (path.empty()) {
    merged.assign(base_path);  // "?query" alone: the same path, another query
  } else {
    const std::size_t folder_end = base_path.rfind('/');
    merged.assign(base_path.substr(0, folder_end == std::string_view::npos ? 0 : folder_end + 1));
    merged.append(path);
  }
  result.path = EncodeBlanks(RemoveDotSegments(merged) + std::string(query));
  if (result.host.size() >= host_capacity || result.path.size() >= path_capacity) {
    return std::nullopt;
  }
  return result;
}

}  // namespace kestrune
