#include "liquidsoap_peer.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "loopback_client.h"

namespace kestrune::testbed {
namespace {

using std::chrono::milliseconds;

// Loading and starting the script takes a few seconds; a loaded machine may need many more.
constexpr milliseconds kStartLimit(60000);

}  // namespace

bool LiquidsoapPeer::Available() {
  return ::access(std::string(kBinary).c_str(), X_OK) == 0;
}

std::string LiquidsoapPeer::MountUrl() const {
  return "http://127.0.0.1:" + std::to_string(stream_port_) + std::string(kMount);
}

LiquidsoapPeer::StartResult LiquidsoapPeer::Start(const AudioFormat& audio,
                                                  std::string_view first_title,
                                                  std::string* error) {
  std::string ignored;
  if (error == nullptr) {
    error = &ignored;
  }
  if (!Available()) {
    *error = std::string(kBinary) + " is not installed (apt-get install liquidsoap)";
    return StartResult::kMissing;
  }
  stop_.Reset();
  // The harbor cannot serve the stream and a handler of the script's own on one port.
  const std::vector<std::uint16_t> ports = FreeLoopbackPorts(2);
  if (ports.size() != 2 || !dir_.Make("kestrune-liquidsoap-")) {
    *error = "cannot find ports or a folder for liquidsoap";
    return StartResult::kFailed;
  }
  stream_port_ = ports[0];
  control_port_ = ports[1];
  const std::filesystem::path script = dir_.Path() / "peer.liq";
  // Without the standard library the script starts in a second or two instead of type-checking
  // thousands of lines first; it uses only built-in operators.
  if (!WriteScript(audio, error) ||
      !server_.Start(std::string(kBinary), {"--no-stdlib", script.string()},
                     dir_.Path() / "liquidsoap.out", error) ||
      !server_.WaitForPort(stream_port_, "liquidsoap", kStartLimit, stop_, error) ||
      !server_.WaitForPort(control_port_, "liquidsoap's title handler", kStartLimit, stop_,
                           error) ||
      !SetTitle(first_title, error)) {
    Stop();
    return StartResult::kFailed;
  }
  return StartResult::kStarted;
}

bool LiquidsoapPeer::WriteScript(const AudioFormat& audio, std::string* error) {
  char tone[32];
  std::snprintf(tone, sizeof tone, "%.3f", audio.tone_hz);
  std::ofstream out(dir_.Path() / "peer.liq");
  // Liquidsoap refuses to run as root unless told; the harbor listens on loopback only. The
  // title handler takes the new title as its request body, so it needs no decoding.
  out << "settings.init.allow_root.set(true)\n"
         "settings.log.stdout.set(true)\n"
         "settings.log.file.set(false)\n"
         "settings.harbor.bind_addrs.set([\"127.0.0.1\"])\n"
         "s = insert_metadata(sine("
      << tone
      << "))\n"
         "output.harbor(%mp3(bitrate="
      << audio.bitrate_kbps << ", samplerate=" << audio.sample_rate
      << ", stereo=" << (audio.channels == 2 ? "true" : "false") << "), port=" << stream_port_
      << ", mount=\"" << kMount.substr(1)
      << "\", encoding=\"UTF-8\", s)\n"
         "def set_title(~protocol, ~data, ~headers, uri) =\n"
         "  ignore(protocol)\n"
         "  ignore(headers)\n"
         "  ignore(uri)\n"
         "  s.insert_metadata([(\"title\", data)])\n"
         "  \"HTTP/1.0 200 OK\\r\\nContent-Type: text/plain\\r\\nContent-Length: 3\\r\\n"
         "Connection: close\\r\\n\\r\\nok\\n\"\n"
         "end\n"
         "harbor.http.register(port="
      << control_port_ << ", method=\"POST\", \"/title\", set_title)\n";
  out.close();
  if (!out) {
    *error = "cannot write the liquidsoap script";
    return false;
  }
  return true;
}

bool LiquidsoapPeer::SetTitle(std::string_view title, std::string* error) {
  const std::string request =
      "POST /title HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(control_port_) +
      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
      std::to_string(title.size()) + "\r\n\r\n" + std::string(title);
  const std::string answer = FetchRaw(control_port_, request, 1 << 16);
  if (answer.find(" 200 ") == std::string::npos) {
    *error = "liquidsoap did not take the title: " + answer + server_.LogTail();
    return false;
  }
  return true;
}

void LiquidsoapPeer::Stop() {
  stop_.Signal();
  server_.Stop();
  dir_.Remove();
}

}  // namespace kestrune::testbed
