#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// A web address taken apart, with its own scheme and port.
struct WebAddress {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // an IPv6 address keeps its brackets
  std::uint16_t port = 80;
  std::string target;  // the path with its query, as it goes into the request line
  std::string url;     // the whole address again, without any fragment, ready to request

  friend bool operator==(const WebAddress&, const WebAddress&) = default;
};

// Splits an http or https address; one typed without a scheme is read as http. None for any
// other scheme and for a text that is no address (no host, a bad port, blanks or control
// characters in it). The port is the scheme's own (80, 443) unless the address names one.
std::optional<WebAddress> SplitWebAddress(std::string_view address);

// The test every typed address passes before it is kept (a station's or a feed's): the text
// trimmed of characters below 33, with whatever scheme it names replaced by "http://" (or
// "http://" put in front), must hold no character below 33 and be an address with a host. The
// address itself is kept as typed; the rewritten form only serves this test.
bool IsValidAddress(std::string_view text);

// Whether `text` (trimmed as IsValidAddress trims it) names a host after its scheme: "http://"
// alone does not, though IsValidAddress takes it as "http://http://".
bool NamesAHost(std::string_view text);

}  // namespace kestrune
