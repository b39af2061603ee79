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

// What reading a playlist from a station's server gave.
struct PlaylistFetch {
  // How the transfer ended: kStopped when it got an answer (or was stopped: see `stopped`),
  // else the transport failure, as a stream session would name it.
  StreamResult result = StreamResult::kStopped;
  bool stopped = false;
  std::int32_t status = 0;  // the answer's status code
  bool too_long = false;    // the body went past kMaxPlaylistBytes (or the header past its bound)
  std::string body;         // at most kMaxPlaylistBytes

  // An answer with status 200 and a body of acceptable length.
  bool Usable() const {
    return result == StreamResult::kStopped && !stopped && status == 200 && !too_long;
  }
};

// Fetches the playlist at `address` with one HTTP/1.0 GET over the stream transport (TLS for an
// https address, verified as a station's stream is): the same sockets, the same stop event, so
// the owner's stop ends it at once. Runs on the calling thread
// (the add-station screen's check thread); `lookup` empty means the system resolver.
PlaylistFetch FetchPlaylist(const StationAddress& address, const StopEvent& stop,
                            const HostLookup& lookup = {});

}  // namespace kestrune
