#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/openssl_handles.h"
#include "platform/stop_event.h"
#include "platform/unique_fd.h"

namespace kestrune::testbed {

enum class IoResult {
  kOk,
  kClosed,   // the peer closed its side (or reset the connection)
  kStopped,  // the server's stop event was signalled
  kTimeout,
  kTooLong,  // a request head beyond the limit
};

// One accepted connection, owned and used by the one thread that serves it. Every wait polls the
// socket together with the server's stop event, so a stopping server never waits on a client.
// Over TLS the same calls read and write the decrypted bytes, so every route serves either way.
class SocketStream {
 public:
  SocketStream(UniqueFd fd, const StopEvent& stop);
  // A TLS connection over `fd` with the server side `tls` (not yet attached to a socket); run
  // AcceptTls() before anything else.
  SocketStream(UniqueFd fd, const StopEvent& stop, SslPtr tls);

  // The server side of the TLS handshake; kClosed when it fails or the client gives up.
  IoResult AcceptTls(std::chrono::milliseconds timeout);

  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  // Reads until a blank line ends the request head. On kOk `head` holds the head including the
  // blank line and `rest` whatever bytes came after it in the same reads.
  IoResult ReadHead(std::string& head, std::string& rest, std::size_t limit,
                    std::chrono::milliseconds timeout);

  // Reads and drops exactly `count` bytes (a request body nobody looks at).
  IoResult Discard(std::size_t count, std::chrono::milliseconds timeout);

  // Writes every byte, waiting as long as the peer does not read (a stalled client holds only its
  // own thread, and the stop event still ends the wait).
  IoResult WriteAll(std::string_view data);

  // Waits `duration` while watching for the peer closing and for the stop event; bytes the peer
  // sends meanwhile are dropped. kOk when the time passed.
  IoResult Pause(std::chrono::milliseconds duration);

  // Waits until the peer closes or the server stops; what the peer sends is dropped.
  IoResult HoldOpen();

  // Sends FIN (after TLS's close_notify, unless LeaveOutCloseNotify()) and waits briefly for the
  // peer to close, so the last bytes are not lost to a reset.
  void FinishAndClose();

  // From now on FinishAndClose() ends a TLS connection with the FIN alone.
  void LeaveOutCloseNotify() { close_notify_ = false; }

  // Closes at once with a reset (RST), as a crashed or impatient server does.
  void ResetAndClose();

  int Fd() const { return fd_.Get(); }
  // The name the TLS client asked for (SNI); empty over plain HTTP or when it sent none.
  std::string ServerName() const;

 private:
  // Polls for `events` on the socket or the stop event; kOk when the socket is ready.
  IoResult WaitFor(short events, int timeout_ms);
  // Appends the bytes of one recv() of at most `max` (up to 4096) bytes to `out`, waiting until
  // `deadline` for them.
  IoResult ReadSome(std::string& out, std::size_t max,
                    std::chrono::steady_clock::time_point deadline);
  // Reads what is there and drops it; kClosed when the peer has closed.
  IoResult DrainInput();
  // One recv() or SSL_read() of at most `size` bytes without waiting: the count, 0 when the
  // connection is closed or broken, or -1 with the socket events to wait for in `want`.
  long Receive(char* data, std::size_t size, short& want);
  // The same for one send() or SSL_write().
  long Send(std::string_view data, short& want);
  // Decrypted bytes wait inside the TLS connection, where poll() does not see them.
  bool HasBufferedInput() const;

  UniqueFd fd_;
  const StopEvent& stop_;
  SslPtr tls_;  // none for plain HTTP; released before fd_ closes
  bool close_notify_ = true;
};

}  // namespace kestrune::testbed
