#pragma once

#include <string>

namespace kestrune::testbed {

// An answer of the directory, feed and debug pages: always HTTP/1.0 with a length, then close.
struct HttpResponse {
  int status = 200;
  std::string content_type = "text/xml";
  std::string body;

  // Status line, Content-Type, Content-Length, Connection: close, blank line and body.
  std::string Render() const;
};

HttpResponse NotFoundResponse();

}  // namespace kestrune::testbed
