#pragma once

#include <functional>
#include <memory>

#include "platform/message_target.h"
#include "platform/stop_event.h"

namespace kestrune {

class ChunkPool;
struct SessionLink;

// What a stream session hands to its playback graph thread. Written before the thread starts,
// read-only afterwards; the session keeps it (and the pool) alive until that thread has ended.
struct GraphThreadParams {
  const StopEvent* stop = nullptr;  // the playback stop event, signalled by the session
  std::shared_ptr<ChunkPool> pool;
  MessageTarget* notify = nullptr;  // the session's window
  bool notify_is_main = true;  // false for the test-play screen, which gets the test-play timer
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

}  // namespace kestrune
