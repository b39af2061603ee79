#include "http_response.h"

#include "station_config.h"

namespace kestrune::testbed {

std::string HttpResponse::Render() const {
  return "HTTP/1.0 " + std::to_string(status) + " " + DefaultReason(status) +
         "\r\nServer: kestrune-testbed\r\nContent-Type: " + content_type +
         (sized ? "\r\nContent-Length: " + std::to_string(body.size()) : std::string()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

HttpResponse NotFoundResponse() {
  return HttpResponse{404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>\n"};
}

}  // namespace kestrune::testbed
