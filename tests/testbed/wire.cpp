#include "wire.h"

#include "mp3_loop.h"
#include "test_bed.h"

namespace kestrune::testbed {

std::unique_ptr<TestBed> StartDefaultTestBed(std::string* error) {
  TestBedConfig config = DefaultTestBedConfig();
  config.port = 0;
  return TestBed::Start(config, error);
}

std::string PlayerRequest(std::string_view path, std::string_view host, bool metadata) {
  return "GET " + std::string(path) + " HTTP/1.0\r\nHost: " + std::string(host) +
         "\r\nUser-Agent: Kestrune (Windows; U; Windows Mobile; en-US)\r\nAccept: *.*\r\n" +
         (metadata ? "icy-metadata:1\r\n" : "") + "Connection: close\r\n\r\n";
}

IcyCapture SplitMetadata(std::string_view body, std::size_t metaint) {
  IcyCapture capture;
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t take = std::min(metaint, body.size() - pos);
    capture.audio.append(body.substr(pos, take));
    pos += take;
    if (pos >= body.size()) {
      break;
    }
    capture.length_at.push_back(pos);
    std::size_t length = static_cast<unsigned char>(body[pos]) * 16u;
    if (pos + 1 + length > body.size()) {
      capture.complete = false;
      break;
    }
    std::string text(body.substr(pos + 1, length));
    text.erase(text.find_last_not_of('\0') + 1);
    capture.texts.push_back(text);
    pos += 1 + length;
  }
  return capture;
}

FrameScan ScanFrames(std::string_view audio) {
  FrameScan scan;
  auto bytes = reinterpret_cast<const unsigned char*>(audio.data());
  for (std::size_t i = 0; i + 4 <= audio.size(); ++i) {
    if (Mp3FrameLength(bytes + i) != 0) {
      scan.first = i;
      break;
    }
  }
  if (scan.first == std::string::npos) {
    return scan;
  }
  scan.version_bits = (bytes[scan.first + 1] >> 3) & 3;
  scan.mono = (bytes[scan.first + 3] >> 6) == 3;
  std::size_t pos = scan.first;
  while (pos + 4 <= audio.size()) {
    std::size_t length = Mp3FrameLength(bytes + pos);
    if (length == 0 || pos + length > audio.size()) {
      break;
    }
    pos += length;
    ++scan.frames;
  }
  scan.end = pos;
  return scan;
}

}  // namespace kestrune::testbed
