#include "stream/playlist_fetch.h"

#include <vector>

#include "stream/icy_header.h"
#include "stream/stream_connection.h"
#include "stream/stream_session.h"

namespace kestrune {
namespace {

std::string BuildPlaylistRequest(const StationAddress& address) {
  return "GET " + address.path + " HTTP/1.0\r\nHost: " + address.host + ":" +
         std::to_string(address.port) +
         "\r\nUser-Agent: Kestrune\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

}  // namespace

PlaylistFetch FetchPlaylist(const StationAddress& address, const StopEvent& stop,
                            const HostLookup& lookup) {
  PlaylistFetch fetch;
  const auto stopped = [&] {
    fetch.stopped = stop.IsSignalled();
    return fetch.stopped;
  };
  if (address.host.size() + address.path.size() > kMaxRequestAddress) {
    fetch.result = StreamResult::kAddressConversion;
    return fetch;
  }
  sockaddr_in socket_address{};
  const int resolved =
      lookup ? ResolveHostWith(lookup, socket_address, address.host, address.port, &stop)
             : ResolveHost(socket_address, address.host, address.port, &stop);
  if (resolved == kResolveStopped || stopped()) {
    fetch.stopped = true;
    return fetch;
  }
  if (resolved != 0) {
    fetch.result = StreamResult::kResolveFailed;
    return fetch;
  }
  StreamConnection connection;
  if (const StreamResult connected = connection.Connect(
          socket_address, address.secure ? std::optional(address.host) : std::nullopt, stop);
      connected != StreamResult::kStopped) {
    fetch.result = connected;
    return fetch;
  }
  if (stopped()) {
    return fetch;
  }
  if (!connection.Send(BuildPlaylistRequest(address), stop)) {
    fetch.result = StreamResult::kSendFailed;
    return fetch;
  }

  // Header and body are collected together; the header bound and the body bound each hold.
  std::string collected;
  std::optional<std::size_t> body_start;
  IcyHeader header;
  std::vector<std::uint8_t> block(8192);
  for (;;) {
    const std::ptrdiff_t n = connection.ReceiveInto(block, stop);
    if (stopped()) {
      break;
    }
    if (n < 0) {
      fetch.result = StreamResult::kReceiveError;
      break;
    }
    if (n == 0) {
      if (!body_start) {
        fetch.result = StreamResult::kConnectionClosed;
      }
      break;  // the server closes after the whole body
    }
    collected.append(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(n));
    if (!body_start) {
      header.Clear();
      body_start = ParseIcyHeader(collected, header);
      if (!body_start && collected.size() >= kMaxHeaderBytes) {
        fetch.too_long = true;
        break;
      }
    }
    if (body_start && collected.size() - *body_start > kMaxPlaylistBytes) {
      fetch.too_long = true;
      break;
    }
  }
  connection.Close();
  fetch.status = header.status_code;
  if (body_start && !fetch.too_long) {
    fetch.body = collected.substr(*body_start);
  }
  return fetch;
}

}  // namespace kestrune
