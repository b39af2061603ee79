#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mp3_loop.h"
#include "peer_process.h"
#include "platform/stop_event.h"

namespace kestrune::testbed {

// A real Music Player Daemon (Debian's mpd) on free loopback ports, playing a few songs in a
// loop to its httpd output (lame encoder). Each song is the test bed's MP3 loop, tagged with its
// own title, so the stream title changes as the songs change (about every five seconds, or at
// once through NextSong()). Owned by one thread; the destructor stops the daemon and removes its
// files.
class MpdPeer {
 public:
  enum class StartResult { kStarted, kMissing, kFailed };

  static constexpr std::string_view kBinary = "/usr/bin/mpd";

  MpdPeer() = default;
  ~MpdPeer() { Stop(); }

  MpdPeer(const MpdPeer&) = delete;
  MpdPeer& operator=(const MpdPeer&) = delete;

  // True when mpd is installed.
  static bool Available();

  // Starts the daemon with one song per title, plays them from the first and waits until the
  // httpd output serves. kMissing when mpd is not installed; kFailed with `error` set otherwise.
  StartResult Start(const AudioFormat& audio, const std::vector<std::string>& titles,
                    std::string* error);

  // The httpd output: "http://127.0.0.1:PORT/"
  std::string StreamUrl() const;

  // Goes on to the next song (the first after the last); false with `error` on any failure.
  bool NextSong(std::string* error);

  void Stop();

 private:
  bool WriteSongs(const AudioFormat& audio, const std::vector<std::string>& titles,
                  std::string* error);
  bool WriteConfig(std::string* error);
  // Sends `commands` as one command list on the control port; false with `error` unless the
  // daemon answered OK to all of them.
  bool Command(const std::vector<std::string>& commands, std::string* error);
  bool WaitForSongs(std::size_t count, std::string* error);

  PeerDirectory dir_;
  std::uint16_t control_port_ = 0;
  std::uint16_t stream_port_ = 0;
  ChildProcess daemon_;
  StopEvent stop_;
};

// An ID3v2.4 tag that holds `title` (UTF-8), to put before an MP3 file's frames.
std::string Id3TitleTag(std::string_view title);

}  // namespace kestrune::testbed
