#include "stream/playlist_fetch.h"

#include <vector>

#include "stream/icy_header.h"
#include "stream/redirect_chain.h"
#include "stream/stream_connection.h"
#include "stream/stream_session.h"

namespace kestrune {
namespace {

std::string BuildPlaylistRequest(const StationAddress& address) {
  return "GET " + address.path + " HTTP/1.0\r\nHost: " + address.host + ":" +
         std::to_string(address.port) +
         "\r\nUser-Agent: Kestrune\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

// One GET of `address`, read into `header` and the fetch; the answer of a redirect ends with its
// header, its page being of no use.
PlaylistFetch FetchOnce(const StationAddress& address, const StopEvent& stop,
                        const HostLookup& lookup, IcyHeader& header) {
  PlaylistFetch fetch;
  const auto end_with = [&fetch](PlaylistOutcome outcome, StreamResult failure) {
    fetch.outcome = outcome;
    fetch.failure = failure;
    return fetch;
  };
  const auto fail = [&](StreamResult failure) {
    return end_with(PlaylistOutcome::kTransportFailed, failure);
  };
  const auto stopped = [&] { return end_with(PlaylistOutcome::kStopped, StreamResult::kStopped); };
  sockaddr_in socket_address{};
  const int resolved =
      lookup ? ResolveHostWith(lookup, socket_address, address.host, address.port, &stop)
             : ResolveHost(socket_address, address.host, address.port, &stop);
  if (resolved == kResolveStopped || stop.IsSignalled()) {
    return stopped();
  }
  if (resolved != 0) {
    return fail(StreamResult::kResolveFailed);
  }
  StreamConnection connection;
  if (const StreamResult connected = connection.Connect(
          socket_address, address.secure ? std::optional(address.host) : std::nullopt, stop);
      connected != StreamConnection::kConnected) {
    return fail(connected);
  }
  if (stop.IsSignalled()) {
    return stopped();
  }
  if (!connection.Send(BuildPlaylistRequest(address), stop)) {
    return fail(StreamResult::kSendFailed);
  }

  // Header and body are collected together; the header bound and the body bound each hold.
  std::string collected;
  std::optional<std::size_t> body_start;
  std::vector<std::uint8_t> block(8192);
  for (;;) {
    const std::ptrdiff_t n = connection.ReceiveInto(block, stop);
    if (stop.IsSignalled()) {
      return stopped();
    }
    if (n < 0) {
      return fail(StreamResult::kReceiveError);
    }
    if (n == 0) {
      if (!body_start) {
        return fail(StreamResult::kConnectionClosed);
      }
      break;  // the server closes after the whole body
    }
    collected.append(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(n));
    if (!body_start) {
      header.Clear();
      body_start = ParseIcyHeader(collected, header);
      fetch.status = header.status_code;
      if (!body_start && collected.size() >= kMaxHeaderBytes) {
        return end_with(PlaylistOutcome::kTooLong, StreamResult::kStopped);
      }
      if (body_start && IsRedirectStatus(fetch.status)) {
        return fetch;
      }
    }
    if (body_start && collected.size() - *body_start > kMaxPlaylistBytes) {
      return end_with(PlaylistOutcome::kTooLong, StreamResult::kStopped);
    }
  }
  fetch.body = collected.substr(*body_start);
  return fetch;
}

}  // namespace

PlaylistFetch FetchPlaylist(const StationAddress& address, const StopEvent& stop,
                            const HostLookup& lookup) {
  RedirectChain chain(address);
  for (;;) {
    IcyHeader header;
    PlaylistFetch fetch = FetchOnce(chain.Current(), stop, lookup, header);
    if (fetch.outcome != PlaylistOutcome::kOk || !IsRedirectStatus(fetch.status)) {
      return fetch;
    }
    if (!chain.Follow(header.location)) {
      fetch.outcome = PlaylistOutcome::kTransportFailed;
      fetch.failure = StreamResult::kRedirected;
      return fetch;
    }
  }
}

}  // namespace kestrune
