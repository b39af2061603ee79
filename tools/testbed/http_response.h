#pragma once

#include <string>

namespace kestrune::testbed {

// An answer of the directory, feed and debug pages: always HTTP/1.0, then close.
struct HttpResponse {
  int status = 200;
  std::string content_type = "text/xml";
  std::string body;
  // False: no Content-Length, the body ends with the connection (as servers that stream their
  // answers send it).
  bool sized = true;

  // Status line, Content-Type, Content-Length (when sized), Connection: close, blank line and
  // body.
  std::string Render() const;
};

HttpResponse NotFoundResponse();

}  // namespace kestrune::testbed
