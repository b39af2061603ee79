#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/stop_event.h"
#include "platform/unique_fd.h"

namespace kestrune::testbed {

// A listening TCP socket with one accept thread and one thread per connection. The owner's
// thread calls Start() and Stop(); the handler runs on the connection's thread and must return
// soon after `stop` is signalled. Stop() (also run by the destructor) joins every thread, so no
// handler outlives the server.
class TcpServer {
 public:
  using Handler = std::function<void(UniqueFd client, const StopEvent& stop)>;

  // More connections than this at once are accepted and closed at once.
  static constexpr int kMaxConnections = 128;

  TcpServer() = default;
  ~TcpServer();

  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Binds `bind_address` (a numeric IPv4 address) and `port` (0: the kernel picks a free one)
  // and starts accepting. False with `error` set when the socket cannot be set up.
  bool Start(const std::string& bind_address, std::uint16_t port, Handler handler,
             std::string* error);

  // The port actually bound; 0 before Start().
  std::uint16_t Port() const { return port_; }
  // The address the socket is bound to, as the kernel reports it; empty before Start().
  const std::string& BoundAddress() const { return bound_address_; }

  void Stop();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void AcceptLoop();
  // Joins the workers that have finished. Caller holds mutex_.
  void ReapFinishedLocked();

  StopEvent stop_;
  UniqueFd listen_fd_;
  std::uint16_t port_ = 0;
  std::string bound_address_;
  Handler handler_;  // set before the accept thread starts, read-only afterwards
  std::thread accept_thread_;

  std::mutex mutex_;
  std::list<Worker> workers_;  // guarded by mutex_
};

}  // namespace kestrune::testbed
