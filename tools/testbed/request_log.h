#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "http_request.h"

namespace kestrune::testbed {

// One request as the test bed received it.
struct RecordedRequest {
  std::string method;
  std::string target;       // as sent, query included
  std::string path;         // decoded, without the query
  NameValueList params;     // decoded query parameters, in order
  NameValueList headers;    // in order, as sent
  std::string server_name;  // the TLS client's SNI; empty over plain HTTP or when it sent none
};

// Every request the test bed received, in arrival order. Written by the connection threads,
// read by tests from any thread; guarded by its own mutex.
class RequestLog {
 public:
  void Add(const HttpRequest& request, std::string server_name = {});
  std::vector<RecordedRequest> Snapshot() const;
  void Clear();

  // The log as an XML document, for tests that run the test bed as a child process:
  // <requests><request method=".." target=".." path=".." [server_name=".."]><param
  // name="..">value</param><header name="..">value</header></request>...</requests>
  std::string ToXml() const;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;  // guarded by mutex_
};

// Text with &, <, > and the quotes written as XML references.
std::string EscapeXml(std::string_view text);

}  // namespace kestrune::testbed
