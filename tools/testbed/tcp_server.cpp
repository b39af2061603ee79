#include "tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace kestrune::testbed {

TcpServer::~TcpServer() {
  Stop();
}

bool TcpServer::Start(const std::string& bind_address, std::uint16_t port, Handler handler,
                      std::string* error) {
  auto fail = [error](const std::string& what) {
    if (error != nullptr) {
      *error = what + ": " + std::strerror(errno);
    }
    return false;
  };
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::inet_pton(AF_INET, bind_address.c_str(), &address.sin_addr) != 1) {
    errno = EINVAL;
    return fail("not an IPv4 address: " + bind_address);
  }
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    return fail("socket");
  }
  int one = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return fail("bind " + bind_address + ":" + std::to_string(port));
  }
  if (::listen(fd.Get(), 64) != 0) {
    return fail("listen");
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail("getsockname");
  }
  port_ = ntohs(address.sin_port);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  bound_address_ = text;
  listen_fd_ = std::move(fd);
  handler_ = std::move(handler);
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void TcpServer::Stop() {
  stop_.Signal();
  if (accept_thread_.joinable()) {
    accept_thread_.join();
  }
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (Worker& worker : workers) {
    worker.thread.join();
  }
  listen_fd_.Reset();
}

void TcpServer::ReapFinishedLocked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load(std::memory_order_acquire)) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void TcpServer::AcceptLoop() {
  for (;;) {
    std::array<pollfd, 2> fds{pollfd{listen_fd_.Get(), POLLIN, 0}, pollfd{stop_.Fd(), POLLIN, 0}};
    int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0 || (fds[1].revents & POLLIN)) {
      return;
    }
    UniqueFd client(::accept4(listen_fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client) {
      continue;
    }
    int one = 1;
    // Write boundaries matter to the quirk stations (a header split across writes), so small
    // writes must leave at once rather than wait to be merged.
    ::setsockopt(client.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    ReapFinishedLocked();
    if (workers_.size() >= kMaxConnections) {
      continue;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto body = [this, done, fd = std::make_shared<UniqueFd>(std::move(client))]() {
      handler_(std::move(*fd), stop_);
      done->store(true, std::memory_order_release);
    };
    workers_.push_back(Worker{std::thread(std::move(body)), done});
  }
}

}  // namespace kestrune::testbed
