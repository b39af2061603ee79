#include "stream/socket_transport.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace kestrune {
namespace {

// What a lookup on a helper thread shares with the thread that asked for it. Whoever holds the
// last reference frees it, so an abandoned lookup finishes without touching the caller.
struct PendingLookup {
  std::mutex mutex;
  bool done = false;  // guarded by mutex
  int result = 0;     // guarded by mutex
  in_addr address{};  // guarded by mutex
  UniqueFd done_fd;   // eventfd, readable once done is set
};

void FillAddress(sockaddr_in& out, const in_addr& address, std::uint16_t port) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  out.sin_addr = address;
}

}  // namespace

WaitOutcome WaitForSocket(int fd, short events, const StopEvent& stop, short& revents,
                          const StopEvent* wake, int timeout_ms) {
  // poll() skips a negative descriptor, so a missing `wake` costs nothing.
  pollfd fds[3] = {{fd, events, 0}, {stop.Fd(), POLLIN, 0}, {wake ? wake->Fd() : -1, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 3, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return WaitOutcome::kFailed;
    }
    if (ready == 0) {
      return WaitOutcome::kTimedOut;
    }
    if (fds[0].revents != 0) {
      revents = fds[0].revents;
      return WaitOutcome::kSocketReady;
    }
    if ((fds[1].revents & POLLIN) != 0 || (fds[2].revents & POLLIN) != 0) {
      return WaitOutcome::kStopped;
    }
    if (fds[1].revents != 0 || fds[2].revents != 0) {
      return WaitOutcome::kFailed;
    }
  }
}

int LookupIpv4Host(const std::string& host, in_addr& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (result != 0) {
    return result;
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, &::freeaddrinfo);
  if (list == nullptr || list->ai_addr == nullptr || list->ai_family != AF_INET ||
      list->ai_addrlen < sizeof(sockaddr_in)) {
    return EAI_NONAME;
  }
  sockaddr_in entry{};
  std::memcpy(&entry, list->ai_addr, sizeof entry);
  out = entry.sin_addr;
  return 0;
}

int ResolveHost(sockaddr_in& address_out, const std::string& host, std::uint16_t port,
                const StopEvent* stop) {
  return ResolveHostWith(LookupIpv4Host, address_out, host, port, stop);
}

int ResolveHostWith(const HostLookup& lookup, sockaddr_in& address_out, const std::string& host,
                    std::uint16_t port, const StopEvent* stop) {
  if (host.empty() || host.find('\0') != std::string::npos || !lookup) {
    return kResolveMissingArgument;
  }
  in_addr address{};
  if (stop == nullptr) {
    const int result = lookup(host, address);
    if (result == 0) {
      FillAddress(address_out, address, port);
    }
    return result;
  }
  if (stop->IsSignalled()) {
    return kResolveStopped;
  }

  auto pending = std::make_shared<PendingLookup>();
  pending->done_fd.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  bool started = false;
  if (pending->done_fd) {
    try {
      std::thread([pending, lookup, host] {
        in_addr found{};
        const int result = lookup(host, found);
        {
          std::lock_guard lock(pending->mutex);
          pending->result = result;
          pending->address = found;
          pending->done = true;
        }
        const std::uint64_t one = 1;
        while (::write(pending->done_fd.Get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
      }).detach();
      started = true;
    } catch (const std::system_error&) {
      started = false;
    }
  }
  if (!started) {
    // No thread to spare: a lookup that cannot be abandoned is still better than none.
    const int result = lookup(host, address);
    if (result == 0) {
      FillAddress(address_out, address, port);
    }
    return result;
  }

  short revents = 0;
  for (;;) {
    const WaitOutcome outcome = WaitForSocket(pending->done_fd.Get(), POLLIN, *stop, revents);
    if (outcome == WaitOutcome::kStopped) {
      return kResolveStopped;
    }
    std::lock_guard lock(pending->mutex);
    if (pending->done) {
      if (pending->result == 0) {
        FillAddress(address_out, pending->address, port);
      }
      return pending->result;
    }
    if (outcome == WaitOutcome::kFailed) {
      return EAI_SYSTEM;
    }
  }
}

bool OpenConnection(UniqueFd& socket, const sockaddr_in& address, const StopEvent& stop,
                    int timeout_ms) {
  CloseConnection(socket);
  socket.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!socket) {
    return false;
  }
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return true;
  }
  // An interrupted connect goes on in the background just like one in progress.
  if (errno != EINPROGRESS && errno != EINTR) {
    CloseConnection(socket);
    return false;
  }
  if (stop.IsSignalled()) {
    return true;
  }
  short revents = 0;
  switch (WaitForSocket(socket.Get(), POLLOUT, stop, revents, nullptr, timeout_ms)) {
    case WaitOutcome::kStopped:
      return true;
    case WaitOutcome::kFailed:
    case WaitOutcome::kTimedOut:
      CloseConnection(socket);
      return false;
    case WaitOutcome::kSocketReady:
      break;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0 ||
      (revents & (POLLERR | POLLNVAL)) != 0) {
    CloseConnection(socket);
    return false;
  }
  return true;
}

bool SendRequest(const UniqueFd& socket, std::string_view data, const StopEvent& stop) {
  if (!socket) {
    return false;
  }
  while (!data.empty()) {
    if (stop.IsSignalled()) {
      return true;
    }
    short revents = 0;
    switch (WaitForSocket(socket.Get(), POLLOUT, stop, revents)) {
      case WaitOutcome::kStopped:
        return true;
      case WaitOutcome::kFailed:
      case WaitOutcome::kTimedOut:
        return false;
      case WaitOutcome::kSocketReady:
        break;
    }
    const ssize_t sent = ::send(socket.Get(), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::ptrdiff_t ReceiveBlock(const UniqueFd& socket, std::span<std::uint8_t> buffer,
                            const StopEvent& stop) {
  if (!buffer.empty()) {
    std::memset(buffer.data(), 0, buffer.size());
  }
  return ReceiveInto(socket, buffer, stop);
}

std::ptrdiff_t ReceiveInto(const UniqueFd& socket, std::span<std::uint8_t> buffer,
                           const StopEvent& stop, const StopEvent* wake) {
  if (buffer.empty()) {
    return 0;
  }
  if (!socket) {
    return -1;
  }
  if (stop.IsSignalled() || (wake != nullptr && wake->IsSignalled())) {
    return 0;
  }
  for (;;) {
    short revents = 0;
    switch (WaitForSocket(socket.Get(), POLLIN, stop, revents, wake)) {
      case WaitOutcome::kStopped:
        return 0;
      case WaitOutcome::kFailed:
      case WaitOutcome::kTimedOut:
        return -1;
      case WaitOutcome::kSocketReady:
        break;
    }
    const ssize_t received = ::recv(socket.Get(), buffer.data(), buffer.size(), 0);
    if (received >= 0) {
      return received;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return -1;
    }
  }
}

void CloseConnection(UniqueFd& socket) {
  if (socket) {
    ::shutdown(socket.Get(), SHUT_RDWR);
    socket.Reset();
  }
}

}  // namespace kestrune
