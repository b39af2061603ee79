#include "socket_stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <openssl/err.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "http_request.h"
#include "platform/tls_socket_bio.h"

namespace kestrune::testbed {
namespace {

using Clock = std::chrono::steady_clock;

// What a recv() or send() that returned `n` means for Receive() and Send(): the count, 0 for a
// closed or broken connection, or -1 with `want` = `events` when the socket is not ready.
long SocketOutcome(ssize_t n, short events, short& want) {
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    want = events;
    return -1;
  }
  return n < 0 ? 0 : static_cast<long>(n);
}

// The same for an SSL_read() or SSL_write() on `tls`, which may want either event.
long TlsOutcome(SSL* tls, int n, short& want) {
  if (n > 0) {
    return n;
  }
  switch (SSL_get_error(tls, n)) {
    case SSL_ERROR_WANT_READ:
      want = POLLIN;
      return -1;
    case SSL_ERROR_WANT_WRITE:
      want = POLLOUT;
      return -1;
    default:
      return 0;
  }
}

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

}  // namespace

SocketStream::SocketStream(UniqueFd fd, const StopEvent& stop) : fd_(std::move(fd)), stop_(stop) {}

SocketStream::SocketStream(UniqueFd fd, const StopEvent& stop, SslPtr tls)
    : fd_(std::move(fd)), stop_(stop), tls_(std::move(tls)) {}

IoResult SocketStream::AcceptTls(std::chrono::milliseconds timeout) {
  if (!tls_ || !AttachSocket(tls_.get(), fd_.Get())) {
    return IoResult::kClosed;
  }
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    ERR_clear_error();
    const int accepted = SSL_accept(tls_.get());
    if (accepted == 1) {
      return IoResult::kOk;
    }
    short want = 0;
    switch (SSL_get_error(tls_.get(), accepted)) {
      case SSL_ERROR_WANT_READ:
        want = POLLIN;
        break;
      case SSL_ERROR_WANT_WRITE:
        want = POLLOUT;
        break;
      default:
        return IoResult::kClosed;
    }
    IoResult wait = WaitFor(want, MillisecondsLeft(deadline));
    if (wait != IoResult::kOk) {
      return wait;
    }
  }
}

std::string SocketStream::ServerName() const {
  const char* name = tls_ ? SSL_get_servername(tls_.get(), TLSEXT_NAMETYPE_host_name) : nullptr;
  return name != nullptr ? std::string(name) : std::string();
}

bool SocketStream::HasBufferedInput() const {
  return tls_ && SSL_pending(tls_.get()) > 0;
}

long SocketStream::Receive(char* data, std::size_t size, short& want) {
  if (!tls_) {
    return SocketOutcome(::recv(fd_.Get(), data, size, MSG_DONTWAIT), POLLIN, want);
  }
  ERR_clear_error();
  return TlsOutcome(tls_.get(), SSL_read(tls_.get(), data, static_cast<int>(size)), want);
}

long SocketStream::Send(std::string_view data, short& want) {
  if (!tls_) {
    return SocketOutcome(::send(fd_.Get(), data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL),
                         POLLOUT, want);
  }
  ERR_clear_error();
  return TlsOutcome(tls_.get(), SSL_write(tls_.get(), data.data(), static_cast<int>(data.size())),
                    want);
}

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
  short want = POLLIN;
  return Receive(buffer.data(), buffer.size(), want) == 0 ? IoResult::kClosed : IoResult::kOk;
}

IoResult SocketStream::ReadSome(std::string& out, std::size_t max,
                                std::chrono::steady_clock::time_point deadline) {
  short want = POLLIN;
  for (;;) {
    if (!HasBufferedInput()) {
      IoResult wait = WaitFor(want, MillisecondsLeft(deadline));
      if (wait != IoResult::kOk) {
        return wait;
      }
    }
    std::array<char, 4096> buffer{};
    const long n = Receive(buffer.data(), std::min(max, buffer.size()), want);
    if (n > 0) {
      out.append(buffer.data(), static_cast<std::size_t>(n));
      return IoResult::kOk;
    }
    if (n == 0) {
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
  short want = POLLOUT;
  while (!data.empty()) {
    IoResult wait = WaitFor(want, -1);
    if (wait != IoResult::kOk) {
      return wait;
    }
    const long n = Send(data, want);
    if (n == 0) {
      return IoResult::kClosed;
    }
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    }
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
  if (tls_ && close_notify_) {
    // One try: a client that does not read its close_notify still sees the FIN below.
    ERR_clear_error();
    SSL_shutdown(tls_.get());
  }
  ::shutdown(fd_.Get(), SHUT_WR);
  // Closing with unread input would reset the connection and could discard the answer on the
  // client's side; give the client a moment to read and close first.
  Pause(std::chrono::milliseconds(1000));
  fd_.Reset();
}

void SocketStream::ResetAndClose() {
  const linger reset{1, 0};
  ::setsockopt(fd_.Get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  tls_.reset();
  fd_.Reset();
}

}  // namespace kestrune::testbed
