#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mp3_loop.h"
#include "peer_process.h"
#include "platform/stop_event.h"

namespace kestrune::testbed {

// A real Liquidsoap (Debian's liquidsoap) serving a tone as an MP3 stream to listeners straight
// from its harbor (`output.harbor`), on a free loopback port. The stream title is the source's
// metadata, changed on request through a second harbor port that the script serves. Owned by
// one thread; the destructor stops the server and removes its files.
class LiquidsoapPeer {
 public:
  enum class StartResult { kStarted, kMissing, kFailed };

  static constexpr std::string_view kBinary = "/usr/bin/liquidsoap";
  static constexpr std::string_view kMount = "/live.mp3";

  LiquidsoapPeer() = default;
  ~LiquidsoapPeer() { Stop(); }

  LiquidsoapPeer(const LiquidsoapPeer&) = delete;
  LiquidsoapPeer& operator=(const LiquidsoapPeer&) = delete;

  // True when liquidsoap is installed.
  static bool Available();

  // Starts the script (tone, bit rate and sample rate from `audio`), waits until the harbor
  // serves and sets the first title. kMissing when liquidsoap is not installed; kFailed with
  // `error` set otherwise.
  StartResult Start(const AudioFormat& audio, std::string_view first_title, std::string* error);

  // "http://127.0.0.1:PORT/live.mp3"
  std::string MountUrl() const;

  // Sets the stream title (UTF-8); false with `error` on any failure.
  bool SetTitle(std::string_view title, std::string* error);

  void Stop();

 private:
  bool WriteScript(const AudioFormat& audio, std::string* error);

  PeerDirectory dir_;
  std::uint16_t stream_port_ = 0;
  std::uint16_t control_port_ = 0;
  ChildProcess server_;
  StopEvent stop_;
};

}  // namespace kestrune::testbed
