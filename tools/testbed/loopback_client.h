#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace kestrune::testbed {

// A plain blocking TCP client for 127.0.0.1, for tests that read the raw bytes a server sends
// and for the Icecast fixture. Owned and used by one thread. Every wait has a time-out, so a
// server that stalls ends a read instead of hanging the test.
class LoopbackClient {
 public:
  bool Connect(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool Send(std::string_view data);

  // Receives until `total` bytes have come in, the peer closes, or `timeout` passes without a
  // byte. Returns the bytes received by this call; each recv() result also goes to `reads`.
  std::string Receive(std::size_t total,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Receives until the head of the answer is complete (a blank line; LF LF counts), then returns
  // the head alone; the bytes after it are kept and returned first by the next Receive().
  std::string ReceiveHead(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // True once the peer has closed the connection (seen by a read).
  bool PeerClosed() const { return peer_closed_; }
  // Sizes of the individual recv() results so far.
  const std::vector<std::size_t>& ReadSizes() const { return read_sizes_; }

  void Close() { fd_.Reset(); }
  int Fd() const { return fd_.Get(); }

 private:
  // One recv() after waiting up to `timeout`; false on time-out, close or error.
  bool ReadSome(std::string& out, std::chrono::milliseconds timeout);

  UniqueFd fd_;
  std::string pending_;
  bool peer_closed_ = false;
  std::vector<std::size_t> read_sizes_;
};

// Connects, sends `request` and reads until the peer closes (at most `limit` bytes).
std::string FetchRaw(std::uint16_t port, std::string_view request, std::size_t limit = 1 << 20);

// The body of an HTTP answer (after the blank line), or the whole text when it has no head.
std::string_view BodyOf(std::string_view answer);

}  // namespace kestrune::testbed
