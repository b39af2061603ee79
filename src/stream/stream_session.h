#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/message_target.h"
#include "platform/stop_event.h"
#include "stream/graph_thread_params.h"
#include "stream/icy_header.h"
#include "stream/socket_transport.h"
#include "stream/station_address.h"
#include "stream/stream_connection.h"
#include "stream/stream_result.h"

namespace kestrune {

// The memory and system resources a session acquires, in the order it acquires them, each with
// the result code the session ends with when it cannot have it.
enum class SessionResource {
  kReceiveBuffer,   // kNoReceiveBuffer
  kHeader,          // kNoHeaderMemory: the collected header, its fields and the copy posted
  kChunkPool,       // kNoChunkPool: the pool and its storage (made by the first chunk)
  kChunkBuffer,     // kNoChunkBuffer: the demultiplexer's chunk and metadata buffers
  kPlaybackEvents,  // kNoPlaybackEvent: the playback stop event and the graph thread's end event
  kGraphThread,     // kNoGraphThread
};

inline constexpr std::chrono::milliseconds kSilenceBeforePlayingLimit{15000};
inline constexpr std::chrono::milliseconds kNoFrameBeforePlayingLimit{30000};

// One stream session's parameters: which station, who hears about it, and how to play. The owner
// (player control, or the add-station probe) creates it once, fills the station fields before
// each start and keeps the thread outside. Only the owner writes it, and only while no session
// runs; the stream thread reads it.
struct StreamSession {
  StopEvent stop;  // signalled by the owner to end the session; reset by the owner afterwards
  MessageTarget* notify = nullptr;
  bool notify_is_main = true;
  std::uint16_t port = 80;
  bool metadata = true;  // separate the metadata blocks from the audio
  std::string host;
  std::string path = "/";
  bool secure = false;  // https: TLS to `host`, verified, within `handshake_limit`
  std::chrono::milliseconds handshake_limit = kTlsHandshakeLimit;

  // Where to go: host, port, path and whether it is https, from a split station address.
  void SetAddress(const StationAddress& address) {
    host = address.host;
    port = address.port;
    path = address.path;
    secure = address.secure;
  }
  // Until the station plays, the session ends with kConnectionClosed once it has received no
  // byte for `silence_limit` (after the connection or the last byte) or no playable frame for
  // `no_frame_limit` (after the connection or the last frame): a dead server would otherwise
  // hold it for ever. Once playing, the reconnection's own stall watch takes over.
  std::chrono::milliseconds silence_limit = kSilenceBeforePlayingLimit;
  std::chrono::milliseconds no_frame_limit = kNoFrameBeforePlayingLimit;
  bool probe = false;  // end after the response header, posting a copy of it
  // In a probe of a station that answers 200: before the header is posted, look at the first
  // audio bytes for their format (IcyHeader::format), for at most kProbeAudioLimit.
  bool probe_audio = false;

  // The playback graph thread's body (RunPlaybackGraph with a pipeline factory, in the program).
  // Empty in probe-only owners.
  GraphThreadProc graph_thread;
  // Called whenever the system idle timer would be reset: while a station is fetched or played
  // the desktop must not suspend. May be empty.
  std::function<void()> keep_awake;
  // How the host name is looked up; empty means the system resolver.
  HostLookup lookup;
  // Test hook, empty in the program: called just before each resource is acquired. A test makes
  // that acquisition fail by throwing std::bad_alloc (memory) or std::system_error (a system
  // resource) from it.
  std::function<void(SessionResource)> before_acquire;
};

// Bounds of what the session accepts from a station or its owner.
inline constexpr std::size_t kMaxHeaderBytes = kMaxIcyHeaderBytes;  // a response header
inline constexpr std::size_t kReceiveBufferBytes = 32768;           // one received block
// How long a probe looks at the first audio bytes for their format.
inline constexpr std::chrono::milliseconds kProbeAudioLimit{5000};

// The request a session sends for `path` on `host`:`port`. It always asks for interleaved
// metadata, and spells the header "Icy-MetaData" because some streaming servers (Liquidsoap's
// harbor) match that name letter for letter.
std::string BuildStreamRequest(const std::string& host, std::uint16_t port,
                               const std::string& path);

// The stream thread's body: connects, requests, reads and checks the response header (following
// redirects from the session's address, on every connection anew; only the last header counts),
// then demultiplexes the station's audio into a ChunkPool beside the playback graph thread until a
// stop or a failure. The graph thread ending on its own (the audio cannot be played) is a
// failure of the session too. Posts UM_STREAM_HEADER once and, only on failure, UM_STREAM_ENDED
// with the result code as its last act. Returns the result code; throws nothing (a resource it
// cannot have ends it with that resource's code).
StreamResult RunStreamSession(const StreamSession& session);

// Whether `content_type` is none at all or "audio/mpeg" in any letter case; a blank type is not.
// The session itself goes by the bytes; this is what a probe that found no format falls back
// on. Pure function.
bool IsMpegContentType(const std::optional<std::string>& content_type);

}  // namespace kestrune
