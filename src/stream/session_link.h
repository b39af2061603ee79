#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/stop_event.h"

namespace kestrune {

// What a session's stream thread and its playback graph thread tell each other about the
// connection while the session runs. Owned by the stream thread's run; outlives the graph thread.
struct SessionLink {
  // Set by the graph thread once it has reported "playing": from then on a dropped connection is
  // reconnected rather than reported.
  std::atomic<bool> playing{false};
  // Set by the stream thread: 0 while connected, otherwise the reconnection try under way
  // (1 to kReconnectTries, reconnect_policy.h). `changed` is signalled after every change.
  std::atomic<int> reconnect_try{0};
  StopEvent changed;
  // Monotonic milliseconds of the last block received, written by the stream thread. When the
  // graph thread finds it older than kStallLimit it copies it into `stall_mark` and signals
  // `wake`; the stream thread, whose receive wakes on it, treats the connection as dropped when
  // nothing has arrived since. `wake` is also signalled when the graph thread ends on its own,
  // with `graph_done` set first.
  std::atomic<std::int64_t> last_arrival_ms{0};
  std::atomic<std::int64_t> stall_mark_ms{-1};
  std::atomic<bool> graph_done{false};
  StopEvent wake;

  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace kestrune
