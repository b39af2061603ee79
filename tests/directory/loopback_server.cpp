/*
 * Runs a scripted HTTP server over raw sockets. A test thread fills the tables and settings under
 * mutex_, while the server thread accepts a connection, reads the request, records it, waits out
 * any hold and then answers as the mode says. The stop event ends the polls, and together with
 * changed_ it ends a hold, which lets the destructor join the threads. RefusingPort shares only
 * the binding step.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kestrune::testing {
namespace {

// The zeroed address leaves the port at 0, so the kernel picks a free one; getsockname then reads
// it back into `port`. Tests running side by side therefore don't compete for a fixed number.
UniqueFd BindLoopback(int& port) {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (!fd || bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a loopback socket");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Matches the name exactly, including case and the single space after the colon. The leading line
// break in the key ties the match to the start of a header line. With "\r\nContent-Length: 12\r\n"
// in the head the result is "12"; an absent header gives an empty string.
std::string HeaderValue(const std::string& head, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  const std::size_t start = head.find(key);
  if (start == std::string::npos) {
    return {};
  }
  const std::size_t value = start + key.size();
  return head.substr(value, head.find("\r\n", value) - value);
}

}  // namespace

LoopbackServer::LoopbackServer() : listener_(BindLoopback(port_)) {
  if (listen(listener_.Get(), 16) != 0) {
    throw std::runtime_error("cannot listen");
  }
  // Started only once listen has succeeded, so a throwing constructor leaves no running thread
  // behind.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  // Signalled before the notify below, because a held request rechecks the stop only when it is
  // woken.
  stop_.Signal();
  {
    std::lock_guard lock(mutex_);  // a holder checks the stop under the lock, so none misses it
  }
  changed_.notify_all();
  // The server thread is joined first because it alone adds to tricklers_; after that the vector
  // can be walked without a lock.
  thread_.join();
  for (std::thread& trickler : tricklers_) {
    trickler.join();
  }
}

std::string LoopbackServer::Host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::SetAnswer(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(body);
}

void LoopbackServer::SetRedirect(const std::string& path, std::string location) {
  std::lock_guard lock(mutex_);
  redirects_[path] = std::move(location);
}

void LoopbackServer::SetTrickleInterval(std::chrono::milliseconds interval) {
  std::lock_guard lock(mutex_);
  trickle_interval_ = interval;
}

void LoopbackServer::SetMode(ServerMode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

void LoopbackServer::HoldAnswersFrom(std::size_t count) {
  std::lock_guard lock(mutex_);
  hold_from_ = count;
}

// Releasing clears both kinds of hold, whereas passing true leaves a count set by HoldAnswersFrom
// in place.
void LoopbackServer::HoldAnswers(bool hold) {
  {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    if (!hold) {
      hold_from_ = 0;
    }
  }
  changed_.notify_all();
}

std::vector<RecordedRequest> LoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The count covers all requests since construction, so a wait for a second batch must include
  // the first.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void LoopbackServer::Serve() {
  while (true) {
    pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {stop_.Fd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      UniqueFd connection(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection) {
        // Runs on this thread, so while a request is held or still arriving, later connections
        // wait in the listen backlog.
        Handle(std::move(connection));
      }
    }
  }
}

// Reads until the blank line, fills in the fields from the head, then goes on until the announced
// body has arrived. Returns false if the client closes early, a call fails or the server stops,
// and the request is then not recorded.
bool LoopbackServer::ReadRequest(int fd, RecordedRequest& request) {
  std::string data;
  std::size_t head_end = std::string::npos;
  std::size_t wanted = 0;
  while (true) {
    if (head_end == std::string::npos) {
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        // The extra 2 keeps the last header's line break, which HeaderValue needs to find the end
        // of its value.
        const std::string head = data.substr(0, head_end + 2);
        const std::size_t space = head.find(' ');
        const std::size_t target_end = head.find(' ', space + 1);
        const std::string target = head.substr(space + 1, target_end - space - 1);
        const std::size_t question = target.find('?');
        request.method = head.substr(0, space);
        request.path = target.substr(0, question);
        request.query = question == std::string::npos ? "" : target.substr(question + 1);
        request.user_agent = HeaderValue(head, "User-Agent");
        request.content_length = HeaderValue(head, "Content-Length");
        // With the blank line at offset 50 and a length of 12, 66 bytes are wanted. A missing
        // header parses as 0, so the request ends with its head.
        wanted = head_end + 4 + std::strtoul(request.content_length.c_str(), nullptr, 10);
      }
    }
    if (head_end != std::string::npos && data.size() >= wanted) {
      request.body = data.substr(head_end + 4);
      return true;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_.Fd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
      return false;
    }
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got <= 0) {
      return false;
    }
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

void LoopbackServer::SendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process. A short send is continued from `sent`.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
}

void LoopbackServer::Handle(UniqueFd connection) {
  RecordedRequest request;
  if (!ReadRequest(connection.Get(), request)) {
    return;
  }
  ServerMode mode;
  std::string status = "200 OK";
  std::string body;
  std::string location;
  std::chrono::milliseconds interval{0};
  {
    std::unique_lock lock(mutex_);
    // Recorded before the hold, so WaitForRequests can return while the answer is still held back.
    requests_.push_back(request);
    changed_.notify_all();
    // Numbering starts at 1: after HoldAnswersFrom(3), two requests pass and the third waits.
    const std::size_t number = requests_.size();
    changed_.wait(lock, [&] {
      const bool held = hold_ || (hold_from_ != 0 && number >= hold_from_);
      return !held || stop_.IsSignalled();
    });
    // Read after the hold, so a mode or answer changed while the request was held applies to it.
    mode = mode_;
    interval = trickle_interval_;
    const auto found = answers_.find(request.path);
    const auto redirect = redirects_.find(request.path);
    if (redirect != redirects_.end()) {
      status = "302 Found";
      location = "Location: " + redirect->second + "\r\n";
    } else if (found != answers_.end()) {
      body = found->second;
    } else {
      status = "404 Not Found";
    }
  }
  // A redirect is sent whatever the mode, and wins over an answer set for the same path.
  if (!location.empty()) {
    SendAll(connection.Get(), "HTTP/1.1 " + status + "\r\n" + location +
                                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  switch (mode) {
    case ServerMode::kNeverAnswer:
      // Keeping the descriptor here holds the connection open until the server is destroyed.
      parked_.push_back(std::move(connection));
      return;
    case ServerMode::kCloseWithoutAnswer:
      return;
    case ServerMode::kTrickle:
      // The interval is copied, so a later SetTrickleInterval affects only later connections.
      // `mutable` allows the captured connection to be moved out.
      tricklers_.emplace_back([this, interval, trickled = std::move(connection)]() mutable {
        Trickle(std::move(trickled), interval);
      });
      return;
    case ServerMode::kAnswer:
    case ServerMode::kCloseMidBody: {
      // A 20-byte body is announced as 1020, so the client is still expecting data when the
      // connection closes.
      const std::size_t promised = body.size() + (mode == ServerMode::kCloseMidBody ? 1000 : 0);
      SendAll(connection.Get(), "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\n" +
                                    "Content-Length: " + std::to_string(promised) +
                                    "\r\nConnection: close\r\n\r\n" + body);
      return;
    }
  }
}

void LoopbackServer::Trickle(UniqueFd connection, std::chrono::milliseconds interval) {
  constexpr std::size_t kBodySize = 1000000;
  SendAll(connection.Get(), "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                std::to_string(kBodySize) + "\r\nConnection: close\r\n\r\n");
  for (std::size_t sent = 0; sent < kBodySize; ++sent) {
    pollfd stop = {stop_.Fd(), POLLIN, 0};
    // The poll is both the pause and the stop check: 0 means the interval passed quietly and the
    // next byte is due. At 100 ms a full body would take over a day, so a trickle normally ends
    // through one of the two returns.
    if (poll(&stop, 1, static_cast<int>(interval.count())) != 0) {
      return;  // the server is going (or poll failed)
    }
    if (send(connection.Get(), sent == 0 ? "<" : "x", 1, MSG_NOSIGNAL) != 1) {
      return;  // the client has gone
    }
  }
}

RefusingPort::RefusingPort() : socket_(BindLoopback(port_)) {}

std::string RefusingPort::Host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

}  // namespace kestrune::testing
