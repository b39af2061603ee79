#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::testbed {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// One request head as a client sent it. Value type; parsed from bytes that came off a socket.
struct HttpRequest {
  std::string method;     // "GET", "POST", ... as sent
  std::string target;     // request target as sent, query included
  std::string path;       // target up to '?', percent-decoded
  std::string query;      // raw text after '?'
  std::string version;    // "HTTP/1.0"; empty for a request line without one
  NameValueList params;   // decoded query parameters, in order
  NameValueList headers;  // header lines in order, names as sent, values trimmed

  // Value of the first header named `name` (ASCII letter case ignored).
  std::optional<std::string> Header(std::string_view name) const;
  // Value of the first query parameter named exactly `name`.
  std::optional<std::string> Param(std::string_view name) const;
};

// Offset just past the blank line that ends a request head ("\r\n\r\n" or "\n\n"), or npos
// while the head is incomplete.
std::size_t FindHeadEnd(std::string_view bytes);

// Parses a request head (request line and header lines). None when the request line is not
// "METHOD SP TARGET [SP VERSION]" or a header line has no colon.
std::optional<HttpRequest> ParseHttpRequest(std::string_view head);

// "%XX" becomes the byte XX, "+" a blank; a malformed escape is kept as it is.
std::string PercentDecode(std::string_view text);

// Splits "a=1&b=2" into decoded pairs; a part without "=" gets an empty value.
NameValueList ParseQuery(std::string_view query);

}  // namespace kestrune::testbed
