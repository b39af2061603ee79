#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/stop_event.h"

namespace kestrune::testbed {

// What the fixtures around real servers (Icecast 2, MPD, Liquidsoap) share: a private folder,
// free loopback ports and the server as a child process that cannot outlive the test.

// A port nobody listens on now; the kernel hands out ephemeral ports in sequence, so it stays
// free for the moment the server needs to bind it. 0 when none could be found.
std::uint16_t FreeLoopbackPort();

// `count` distinct free ports (held together while they are picked); empty on failure.
std::vector<std::uint16_t> FreeLoopbackPorts(std::size_t count);

// A folder of its own under the temp folder, removed with everything in it by the destructor.
class PeerDirectory {
 public:
  PeerDirectory() = default;
  ~PeerDirectory() { Remove(); }
  PeerDirectory(const PeerDirectory&) = delete;
  PeerDirectory& operator=(const PeerDirectory&) = delete;

  // Makes <temp>/<prefix>XXXXXX; false when it cannot.
  bool Make(const std::string& prefix);
  void Remove();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One server process. Its standard input is /dev/null; its output and errors go to one log
// file. The kernel kills it (SIGKILL) if the thread that started it ends first, so a test that
// crashes leaves no server behind; Stop() and the destructor end it with SIGTERM and, after
// five seconds, SIGKILL. Owned by the thread that started it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `binary` with `args` (without argv[0]); false with `error` set when it cannot.
  bool Start(const std::string& binary, const std::vector<std::string>& args,
             const std::filesystem::path& log, std::string* error);
  // True while the process has not ended (reaps it when it has).
  bool Running();
  // Waits up to `timeout` for the process to end by itself and reaps it: its exit code (128 plus
  // the signal when a signal ended it), none when it is still running.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Stop();

  // The last `limit` bytes of the log, for error messages.
  std::string LogTail(std::size_t limit = 2000) const;

  // Waits until something accepts connections on 127.0.0.1:`port`; false with `error` (naming
  // `what`) when the process ends first, `timeout` passes, or `stop` is signalled.
  bool WaitForPort(std::uint16_t port, const std::string& what, std::chrono::milliseconds timeout,
                   const StopEvent& stop, std::string* error);

 private:
  pid_t pid_ = -1;
  std::filesystem::path log_;
};

}  // namespace kestrune::testbed
