#include "request_log.h"

namespace kestrune::testbed {

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      case '"':
        out.append("&quot;");
        break;
      case '\'':
        out.append("&apos;");
        break;
      default:
        // Control characters other than tab and line breaks cannot appear in XML 1.0 at all.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out.append("&#xFFFD;");
        } else {
          out.push_back(c);
        }
        break;
    }
  }
  return out;
}

void RequestLog::Add(const HttpRequest& request, std::string server_name) {
  RecordedRequest record{request.method, request.target,  request.path,
                         request.params, request.headers, std::move(server_name)};
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(record));
}

std::vector<RecordedRequest> RequestLog::Snapshot() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RequestLog::Clear() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::string RequestLog::ToXml() const {
  std::vector<RecordedRequest> requests = Snapshot();
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<requests>\n";
  for (const RecordedRequest& request : requests) {
    xml += "<request method=\"" + EscapeXml(request.method) + "\" target=\"" +
           EscapeXml(request.target) + "\" path=\"" + EscapeXml(request.path) + "\"";
    if (!request.server_name.empty()) {
      xml += " server_name=\"" + EscapeXml(request.server_name) + "\"";
    }
    xml += ">";
    for (const auto& [name, value] : request.params) {
      xml += "<param name=\"" + EscapeXml(name) + "\">" + EscapeXml(value) + "</param>";
    }
    for (const auto& [name, value] : request.headers) {
      xml += "<header name=\"" + EscapeXml(name) + "\">" + EscapeXml(value) + "</header>";
    }
    xml += "</request>\n";
  }
  xml += "</requests>\n";
  return xml;
}

}  // namespace kestrune::testbed
