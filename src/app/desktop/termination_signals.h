#pragma once

#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <memory>

#include "platform/unique_fd.h"

namespace kestrune {

// Turns SIGINT and SIGTERM into a call on the UI thread, so a session manager's request to end
// closes the program exactly as "Close" does. The handler only writes a byte to a socket pair
// (async-signal-safe); a QSocketNotifier reads it on the UI thread. One instance per process;
// the previous handlers come back when it is destroyed. UI thread only.
class TerminationSignals final {
 public:
  explicit TerminationSignals(std::function<void(int signal_number)> on_signal);
  ~TerminationSignals();

  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // False when the socket pair or a handler could not be installed.
  bool Installed() const { return installed_; }

 private:
  static void Handler(int signal_number);
  void OnReadable();

  std::function<void(int)> on_signal_;
  UniqueFd read_end_;
  UniqueFd write_end_;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
  bool installed_ = false;
};

}  // namespace kestrune
