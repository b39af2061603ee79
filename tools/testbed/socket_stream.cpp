#include "socket_stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "http_request.h"

namespace kestrune::testbed {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

}  // namespace

SocketStream::SocketStream(UniqueFd fd, const StopEvent& stop) : fd_(std::move(fd)), stop_(stop) {}

IoResult SocketStream::WaitFor(short events, int timeout_ms) {
  for (;;) {
    std::array<pollfd, 2> fds{pollfd{fd_.Get(), events, 0}, pollfd{stop_.Fd(), POLLIN, 0}};
    int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      return IoResult::kClosed;
    }
    if (fds[1].revents & POLLIN) {
      return IoResult::kStopped;
    }
    if (ready == 0) {
      return IoResult::kTimeout;
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      return IoResult::kClosed;
    }
    return IoResult::kOk;
  }
}

IoResult SocketStream::DrainInput() {
  std::array<char, 4096> buffer{};
  ssize_t n = ::recv(fd_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (n == 0) {
    return IoResult::kClosed;
  }
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    return IoResult::kClosed;
  }
  return IoResult::kOk;
}

IoResult SocketStream::ReadSome(std::string& out, std::size_t max,
                                std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    IoResult wait = WaitFor(POLLIN, MillisecondsLeft(deadline));
    if (wait != IoResult::kOk) {
      return wait;
    }
    std::array<char, 4096> buffer{};
    ssize_t n = ::recv(fd_.Get(), buffer.data(), std::min(max, buffer.size()), MSG_DONTWAIT);
    if (n > 0) {
      out.append(buffer.data(), static_cast<std::size_t>(n));
      return IoResult::kOk;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return IoResult::kClosed;
    }
  }
}

IoResult SocketStream::ReadHead(std::string& head, std::string& rest, std::size_t limit,
                                std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string bytes;
  for (;;) {
    std::size_t end = FindHeadEnd(bytes);
    if (end != std::string::npos) {
      head = bytes.substr(0, end);
      rest = bytes.substr(end);
      return IoResult::kOk;
    }
    if (bytes.size() > limit) {
      return IoResult::kTooLong;
    }
    IoResult read = ReadSome(bytes, 4096, deadline);
    if (read != IoResult::kOk) {
      return read;
    }
  }
}

IoResult SocketStream::Discard(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string dropped;
  while (dropped.size() < count) {
    IoResult read =
        ReadSome(dropped, std::min<std::size_t>(count - dropped.size(), 4096), deadline);
    if (read != IoResult::kOk) {
      return read;
    }
  }
  return IoResult::kOk;
}

IoResult SocketStream::WriteAll(std::string_view data) {
  while (!data.empty()) {
    IoResult wait = WaitFor(POLLOUT, -1);
    if (wait != IoResult::kOk) {
      return wait;
    }
    ssize_t n = ::send(fd_.Get(), data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        continue;
      }
      return IoResult::kClosed;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return IoResult::kOk;
}

IoResult SocketStream::Pause(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  for (;;) {
    IoResult wait = WaitFor(POLLIN, MillisecondsLeft(deadline));
    if (wait == IoResult::kTimeout) {
      return IoResult::kOk;
    }
    if (wait != IoResult::kOk) {
      return wait;
    }
    if (DrainInput() == IoResult::kClosed) {
      return IoResult::kClosed;
    }
  }
}

IoResult SocketStream::HoldOpen() {
  for (;;) {
    IoResult wait = WaitFor(POLLIN, -1);
    if (wait != IoResult::kOk) {
      return wait;
    }
    if (DrainInput() == IoResult::kClosed) {
      return IoResult::kClosed;
    }
  }
}

void SocketStream::FinishAndClose() {
  ::shutdown(fd_.Get(), SHUT_WR);
  // Closing with unread input would reset the connection and could discard the answer on the
  // client's side; give the client a moment to read and close first.
  Pause(std::chrono::milliseconds(1000));
  fd_.Reset();
}

void SocketStream::ResetAndClose() {
  const linger abort{1, 0};
  ::setsockopt(fd_.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  fd_.Reset();
}

}  // namespace kestrune::testbed
