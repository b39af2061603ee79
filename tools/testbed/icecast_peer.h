#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "mp3_loop.h"
#include "peer_process.h"
#include "platform/stop_event.h"

namespace kestrune::testbed {

// A real Icecast 2 server (Debian's icecast2) on a free loopback port, fed by a source that
// streams the test bed's MP3 loop to one mount, whose title can be changed through Icecast's
// admin interface. Owned by one thread; the destructor stops the source and the server and
// removes the server's files.
class IcecastPeer {
 public:
  enum class StartResult { kStarted, kMissing, kFailed };

  static constexpr std::string_view kBinary = "/usr/bin/icecast2";
  static constexpr std::string_view kMount = "/live.mp3";
  static constexpr std::string_view kAdminUser = "admin";
  static constexpr std::string_view kPassword = "kestrune-peer";

  IcecastPeer() = default;
  ~IcecastPeer();

  IcecastPeer(const IcecastPeer&) = delete;
  IcecastPeer& operator=(const IcecastPeer&) = delete;

  // True when icecast2 is installed.
  static bool Available();

  // Starts the server and the source and waits until the mount serves audio. kMissing when
  // icecast2 is not installed; kFailed with `error` set otherwise.
  StartResult Start(const AudioFormat& audio, std::string_view first_title, std::string* error);

  std::uint16_t Port() const { return port_; }
  // "http://127.0.0.1:PORT/live.mp3"
  std::string MountUrl() const;

  // Sets the stream title through /admin/metadata; false with `error` on any failure.
  bool SetTitle(std::string_view title, std::string* error);

  void Stop();

 private:
  bool WriteConfig(std::string* error);
  bool StartSource(std::string* error);
  // Runs on source_thread_: sends the loop, paced in real time, until stop_ is signalled.
  void SourceLoop(std::shared_ptr<const FrameLoop> loop, int source_fd);
  std::string ServerLog() const;

  PeerDirectory dir_;
  std::uint16_t port_ = 0;
  ChildProcess server_;
  StopEvent stop_;
  std::thread source_thread_;
};

}  // namespace kestrune::testbed
