#include "loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "http_request.h"

namespace kestrune::testbed {

bool LoopbackClient::Connect(std::uint16_t port, std::chrono::milliseconds timeout) {
  fd_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd_) {
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return true;
  }
  if (errno != EINPROGRESS) {
    fd_.Reset();
    return false;
  }
  pollfd pfd{fd_.Get(), POLLOUT, 0};
  int error = 0;
  socklen_t length = sizeof error;
  if (::poll(&pfd, 1, static_cast<int>(timeout.count())) != 1 ||
      ::getsockopt(fd_.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    fd_.Reset();
    return false;
  }
  return true;
}

bool LoopbackClient::Send(std::string_view data) {
  while (!data.empty()) {
    pollfd pfd{fd_.Get(), POLLOUT, 0};
    if (::poll(&pfd, 1, 5000) != 1) {
      return false;
    }
    ssize_t n = ::send(fd_.Get(), data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  return true;
}

bool LoopbackClient::ReadSome(std::string& out, std::chrono::milliseconds timeout) {
  if (!fd_ || peer_closed_) {
    return false;
  }
  pollfd pfd{fd_.Get(), POLLIN, 0};
  int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
  if (ready < 0 && errno == EINTR) {
    return true;
  }
  if (ready != 1) {
    return false;
  }
  std::array<char, 65536> buffer{};
  ssize_t n = ::recv(fd_.Get(), buffer.data(), buffer.size(), 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
    return true;
  }
  if (n <= 0) {
    peer_closed_ = true;
    return false;
  }
  read_sizes_.push_back(static_cast<std::size_t>(n));
  out.append(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

std::string LoopbackClient::Receive(std::size_t total, std::chrono::milliseconds timeout) {
  std::string out = std::move(pending_);
  pending_.clear();
  while (out.size() < total && ReadSome(out, timeout)) {
  }
  if (out.size() > total) {
    pending_ = out.substr(total);
    out.resize(total);
  }
  return out;
}

std::string LoopbackClient::ReceiveHead(std::chrono::milliseconds timeout) {
  std::string bytes = std::move(pending_);
  pending_.clear();
  std::size_t end = FindHeadEnd(bytes);
  while (end == std::string::npos && ReadSome(bytes, timeout)) {
    end = FindHeadEnd(bytes);
  }
  if (end == std::string::npos) {
    return bytes;
  }
  pending_ = bytes.substr(end);
  bytes.resize(end);
  return bytes;
}

std::string FetchRaw(std::uint16_t port, std::string_view request, std::size_t limit) {
  LoopbackClient client;
  if (!client.Connect(port) || !client.Send(request)) {
    return {};
  }
  return client.Receive(limit);
}

std::string_view BodyOf(std::string_view answer) {
  std::size_t end = FindHeadEnd(answer);
  return end == std::string_view::npos ? answer : answer.substr(end);
}

}  // namespace kestrune::testbed
