#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/stop_event.h"
#include "stream/playlist.h"
#include "stream/socket_transport.h"
#include "stream/station_address.h"
#include "stream/stream_result.h"

namespace kestrune {

// How reading a playlist from a station's server ended.
enum class PlaylistOutcome {
  kOk,               // an answer came whole; its status may still refuse it
  kStopped,          // the owner's stop ended the read
  kTooLong,          // the body went past kMaxPlaylistBytes, or the header past its bound
  kTransportFailed,  // no answer: see PlaylistFetch::failure
};

// What reading a playlist from a station's server gave.
struct PlaylistFetch {
  PlaylistOutcome outcome = PlaylistOutcome::kOk;
  // With kTransportFailed, the failure as a stream session would name it; else kStopped.
  StreamResult failure = StreamResult::kStopped;
  std::int32_t status = 0;  // the last answer's status code, 0 when none was read
  std::string body;         // with kOk only; at most kMaxPlaylistBytes

  // A whole answer with status 200.
  bool Usable() const { return outcome == PlaylistOutcome::kOk && status == 200; }
};

// Fetches the playlist at `address` with an HTTP/1.0 GET over the stream transport (TLS for an
// https address, verified as a station's stream is): the same sockets, the same stop event, so
// the owner's stop ends it at once. Redirects are followed as a stream session follows them; one
// that cannot be is a transport failure with kRedirected. Runs on the calling thread
// (the add-station screen's check thread); `lookup` empty means the system resolver.
PlaylistFetch FetchPlaylist(const StationAddress& address, const StopEvent& stop,
                            const HostLookup& lookup = {});

}  // namespace kestrune
