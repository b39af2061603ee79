#pragma once

#include "audio_cache.h"
#include "http_request.h"
#include "socket_stream.h"
#include "station_config.h"

namespace kestrune::testbed {

// Answers one stream request on the connection's own thread: sends the header with the
// station's quirks, then the paced audio until the client leaves, the station's own fault ends
// the stream or the server stops.
void ServeStation(SocketStream& stream, const HttpRequest& request, const StationConfig& config,
                  AudioCache& audio);

// True when the request asked for interleaved metadata ("icy-metadata:1", the name in any case
// unless the station wants it spelled exactly as its `metadata_header`).
bool WantsMetadata(const HttpRequest& request, const StationConfig& config);

}  // namespace kestrune::testbed
