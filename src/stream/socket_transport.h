#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/stop_event.h"
#include "platform/unique_fd.h"

namespace kestrune {

// The TCP transport of a stream session. Every function runs on the stream thread that owns the
// socket; only the StopEvent is shared (another thread signals it). Every wait is one poll() on
// the socket and the stop event's descriptor together, so a stop is seen the moment it is
// signalled and nothing spins. No function throws.

// ResolveHost() results besides 0 and getaddrinfo()'s own EAI_* codes (all negative on glibc and
// none of them -1000).
inline constexpr int kResolveMissingArgument = -1;
inline constexpr int kResolveStopped = -1000;

// Looks `host` up as an IPv4 address and stores it in `out`. Runs on the calling thread.
using HostLookup = std::function<int(const std::string& host, in_addr& out)>;

enum class WaitOutcome { kSocketReady, kStopped, kFailed, kTimedOut };

// Blocks until `fd` reports one of `events` (or an error; `revents` tells which), until `stop`
// (or `wake`, when given) is signalled, or for at most `timeout_ms` (-1: no limit). When both are
// ready the socket wins, so data that has arrived is not thrown away.
WaitOutcome WaitForSocket(int fd, short events, const StopEvent& stop, short& revents,
                          const StopEvent* wake = nullptr, int timeout_ms = -1);

// getaddrinfo() for AF_INET; the first entry's address; 0 or the resolver's error.
int LookupIpv4Host(const std::string& host, in_addr& out);

// Fills `address_out` (AF_INET, `port` in network order) for `host`. Returns 0, the resolver's
// non-zero error, kResolveMissingArgument for an empty host (or one with a NUL byte), or
// kResolveStopped when `stop` was signalled first. With a stop event the lookup runs on a helper
// thread that the caller abandons on a stop: the helper keeps only shared state alive and ends
// on its own when the resolver returns, so a slow name server never holds a stop hostage.
int ResolveHost(sockaddr_in& address_out, const std::string& host, std::uint16_t port,
                const StopEvent* stop = nullptr);

// ResolveHost() with another lookup in place of LookupIpv4Host() (tests use a lookup that blocks).
int ResolveHostWith(const HostLookup& lookup, sockaddr_in& address_out, const std::string& host,
                    std::uint16_t port, const StopEvent* stop);

// Closes whatever `socket` held, then connects a new non-blocking TCP socket to `address`.
// True when connected, and also when `stop` was found signalled first (the caller tests the
// stop event right after). False when the connection failed, or was not made within
// `timeout_ms` (-1: as long as the system tries); `socket` is then closed.
bool OpenConnection(UniqueFd& socket, const sockaddr_in& address, const StopEvent& stop,
                    int timeout_ms = -1);

// Sends all of `data`, however many pieces the kernel takes it in. True when everything was sent,
// and also when `stop` was found signalled (possibly after a part was sent). False on a socket
// error (also for a socket that is not open). A peer that has gone away gives false, never
// SIGPIPE.
bool SendRequest(const UniqueFd& socket, std::string_view data, const StopEvent& stop);

// Zeroes `buffer`, then waits for data and receives up to buffer.size() bytes into it, so bytes
// that did not arrive are always zero. Returns the number of bytes received (> 0); 0 when the
// peer closed the connection, `stop` was found signalled or `buffer` is empty; -1 on a socket
// error (also for a socket that is not open).
std::ptrdiff_t ReceiveBlock(const UniqueFd& socket, std::span<std::uint8_t> buffer,
                            const StopEvent& stop);

// ReceiveBlock() without zeroing: bytes past the returned count keep whatever they held. For a
// caller that reads only what arrived (the stream session), which saves writing the whole buffer
// for every packet of a stream. A signalled `wake` ends the wait as `stop` does (0); the session
// passes the event its playback graph thread signals when it ends on its own.
std::ptrdiff_t ReceiveInto(const UniqueFd& socket, std::span<std::uint8_t> buffer,
                           const StopEvent& stop, const StopEvent* wake = nullptr);

// Shuts down both directions and closes; leaves `socket` empty. Errors are ignored.
void CloseConnection(UniqueFd& socket);

}  // namespace kestrune
