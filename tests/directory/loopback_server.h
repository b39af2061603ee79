#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/stop_event.h"
#include "platform/unique_fd.h"

namespace kestrune::testing {

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // after "?", as sent
  std::string user_agent;
  std::string content_length;  // the header's value; empty when absent
  std::string body;
};

enum class ServerMode {
  kAnswer,              // 200 with the path's answer, 404 for an unknown path
  kNeverAnswer,         // reads the request and keeps the connection open, silent
  kCloseWithoutAnswer,  // reads the request and closes
  kCloseMidBody,        // promises more than the answer in Content-Length, then closes
  kTrickle,             // sends the header at once, then a body of 1 MB one byte at a time
};

// A small HTTP server on 127.0.0.1 with a path -> answer table, for directory tests. It serves one
// connection at a time on its own thread and records every request in order. Every member is
// safe from any thread.
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();

  // "127.0.0.1:<port>"
  std::string Host() const;

  void SetAnswer(const std::string& path, std::string body);
  // Answers `path` with "302 Found" and this Location instead.
  void SetRedirect(const std::string& path, std::string location);
  void SetMode(ServerMode mode);
  // kTrickle: the pause before each byte, never long enough to look stalled. Each trickling
  // connection has a thread of its own, so the server goes on accepting others meanwhile.
  void SetTrickleInterval(std::chrono::milliseconds interval);
  // While held, a received request is recorded but not answered until released.
  void HoldAnswers(bool hold);
  // Holds every request from the `count`-th on (1 for all) until HoldAnswers(false).
  void HoldAnswersFrom(std::size_t count);

  std::vector<RecordedRequest> Requests() const;
  // Waits until at least `count` requests were recorded; false after `timeout`.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void Serve();
  void Handle(UniqueFd connection);
  bool ReadRequest(int fd, RecordedRequest& request);
  void SendAll(int fd, const std::string& data);
  void Trickle(UniqueFd connection, std::chrono::milliseconds interval);

  int port_ = 0;  // set while listener_ is made, so declared before it
  UniqueFd listener_;
  StopEvent stop_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::string> answers_;       // guarded by mutex_
  std::map<std::string, std::string> redirects_;     // guarded by mutex_
  std::chrono::milliseconds trickle_interval_{100};  // guarded by mutex_
  ServerMode mode_ = ServerMode::kAnswer;            // guarded by mutex_
  bool hold_ = false;                                // guarded by mutex_
  std::size_t hold_from_ = 0;                        // guarded by mutex_; 0: none
  std::vector<RecordedRequest> requests_;            // guarded by mutex_
  std::vector<UniqueFd> parked_;                     // server thread only
  std::vector<std::thread> tricklers_;               // server thread only; joined after it
  std::thread thread_;                               // last: started after everything above
};

// A port on 127.0.0.1 that refuses connections (bound, never listening) while this lives.
class RefusingPort {
 public:
  RefusingPort();
  std::string Host() const;

 private:
  int port_ = 0;  // set while socket_ is made, so declared before it
  UniqueFd socket_;
};

}  // namespace kestrune::testing
