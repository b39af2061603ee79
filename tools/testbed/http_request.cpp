#include "http_request.h"

#include "platform/text_convert.h"

namespace kestrune::testbed {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreAsciiCase(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

std::optional<std::string> HttpRequest::Param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) {
      return value;
    }
  }
  return std::nullopt;
}

std::size_t FindHeadEnd(std::string_view bytes) {
  std::size_t crlf = bytes.find("\r\n\r\n");
  std::size_t lf = bytes.find("\n\n");
  if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf + 2 <= lf)) {
    return crlf + 4;
  }
  if (lf != std::string_view::npos) {
    return lf + 2;
  }
  return std::string_view::npos;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

NameValueList ParseQuery(std::string_view query) {
  NameValueList params;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    if (part.empty()) {
      continue;
    }
    std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
      params.emplace_back(PercentDecode(part), std::string());
    } else {
      params.emplace_back(PercentDecode(part.substr(0, equals)),
                          PercentDecode(part.substr(equals + 1)));
    }
  }
  return params;
}

std::optional<HttpRequest> ParseHttpRequest(std::string_view head) {
  HttpRequest request;
  bool first = true;
  while (!head.empty()) {
    std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (first) {
      first = false;
      std::size_t sp1 = line.find(' ');
      if (sp1 == 0 || sp1 == std::string_view::npos) {
        return std::nullopt;
      }
      request.method = std::string(line.substr(0, sp1));
      std::string_view rest = line.substr(sp1 + 1);
      std::size_t sp2 = rest.find(' ');
      request.target = std::string(rest.substr(0, sp2));
      if (sp2 != std::string_view::npos) {
        request.version = std::string(rest.substr(sp2 + 1));
      }
      if (request.target.empty()) {
        return std::nullopt;
      }
      std::string_view target = request.target;
      std::size_t question = target.find('?');
      request.path = PercentDecode(target.substr(0, question));
      if (question != std::string_view::npos) {
        request.query = std::string(target.substr(question + 1));
        request.params = ParseQuery(request.query);
      }
      continue;
    }
    if (line.empty()) {
      break;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    request.headers.emplace_back(std::string(TrimBlanks(line.substr(0, colon))),
                                 std::string(TrimBlanks(line.substr(colon + 1))));
  }
  if (first) {
    return std::nullopt;
  }
  return request;
}

}  // namespace kestrune::testbed
