#pragma once

#include <chrono>
#include <initializer_list>

#include "platform/unique_fd.h"

namespace kestrune {

// A manual-reset event, created non-signalled. Once signalled it stays signalled until Reset().
// Backed by an eventfd, so a thread that waits on a socket can poll() the socket and Fd()
// together and wake the moment a stop is requested. Every member is safe from any thread.
//
// When the system has no descriptor to spare the event is made invalid rather than ending the
// program: its owner checks IsValid() and reports the failure as its own (an invalid event is
// never signalled, so nothing must rely on one to end a wait).
class StopEvent {
 public:
  StopEvent();

  // False when the descriptor could not be made.
  bool IsValid() const { return static_cast<bool>(fd_); }

  StopEvent(const StopEvent&) = delete;
  StopEvent& operator=(const StopEvent&) = delete;

  void Signal();
  void Reset();

  // Zero-time-out test.
  bool IsSignalled() const;

  // Blocks until signalled or until `timeout` passes; true when signalled.
  bool Wait(std::chrono::milliseconds timeout) const;

  // Blocks until one of `events` is signalled or `timeout` passes. The index of the first
  // signalled event in `events`, or -1 on a time-out.
  static int WaitAny(std::initializer_list<const StopEvent*> events,
                     std::chrono::milliseconds timeout);

  // Readable (POLLIN) exactly while the event is signalled. Never read from it directly.
  int Fd() const { return fd_.Get(); }

 private:
  UniqueFd fd_;
};

}  // namespace kestrune
