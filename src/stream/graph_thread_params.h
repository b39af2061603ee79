#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/message_target.h"
#include "platform/stop_event.h"

namespace kestrune {

class ChunkPool;

// What a session's stream thread and its playback graph thread tell each other about the
// connection while the session runs. Owned by the stream thread's run; outlives the graph thread.
struct SessionLink {
  // Set by the graph thread once it has reported "playing": from then on a dropped connection is
  // reconnected rather than reported.
  std::atomic<bool> playing{false};
  // Set by the stream thread: 0 while connected, otherwise the reconnection try under way
  // (1 to kReconnectTries). `changed` is signalled after every change.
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

// Reconnection after a playing stream drops: up to this many tries, the first at once and each
// later one after the next back-off, and none begun later than kReconnectWindow after the drop.
// Drops within that window of the first share its tries.
inline constexpr int kReconnectTries = 5;
inline constexpr std::chrono::milliseconds kReconnectBackoff[] = {
    std::chrono::milliseconds{1000}, std::chrono::milliseconds{2000},
    std::chrono::milliseconds{4000}, std::chrono::milliseconds{8000}};
inline constexpr std::chrono::seconds kReconnectWindow{60};
// A try's TCP connect gives up after this long: a host that drops the attempts silently would
// otherwise hold one try for the system's two minutes of retransmissions.
inline constexpr std::chrono::seconds kReconnectConnectLimit{10};
// A connection that delivers nothing for this long while playing counts as dropped.
inline constexpr std::chrono::milliseconds kStallLimit{6000};

// What a stream session hands to its playback graph thread. Written before the thread starts,
// read-only afterwards; the session keeps it (and the pool) alive until that thread has ended.
struct GraphThreadParams {
  const StopEvent* stop = nullptr;  // the playback stop event, signalled by the session
  std::shared_ptr<ChunkPool> pool;
  MessageTarget* notify = nullptr;   // the session's window
  bool notify_is_main = true;        // false for the test-play screen, which gets timer 1
  std::function<void()> keep_awake;  // resets the desktop's idle timer; may be empty
  SessionLink* link = nullptr;       // null where nothing reconnects (some tests)
};

// The playback graph thread's body; returns its result. The session starts it on a thread of
// its own once the pool exists, so stream/ needs to know nothing of the playback pipeline.
// The thread ends on its own only when the audio cannot be played; the session then ends too.
using GraphThreadProc = std::function<int(const GraphThreadParams&)>;

// Results of the graph thread. 0 after a stop; every other value means it ended on its own.
inline constexpr int kGraphRenderFailed = 1;  // no decoder or audio sink, or no preroll in time
inline constexpr int kGraphRunFailed = 2;     // the pipeline would not start playing
inline constexpr int kGraphBuildFailed = 3;   // no pipeline, or the source could not be added
inline constexpr int kGraphNoEvent = 4;       // no descriptor for the thread's own event
inline constexpr int kGraphException = 5;     // an exception ended the thread
inline constexpr int kGraphNoDecoder = 6;     // nothing installed decodes the stream's format

// UM_PLAYER_PROGRESS's wParam: 0 buffering (lParam the percentage), kProgressPlaying playing,
// kProgressReconnecting reconnecting (lParam the try, 1 to kReconnectTries).
inline constexpr std::int64_t kProgressPlaying = -1;
inline constexpr std::int64_t kProgressReconnecting = -2;

// Timer 1 on a test-play window ends the test play after a minute.
inline constexpr int kTestPlayTimerId = 1;
inline constexpr std::chrono::milliseconds kTestPlayPeriod{60000};

}  // namespace kestrune
