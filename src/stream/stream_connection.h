#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/openssl_handles.h"
#include "platform/stop_event.h"
#include "platform/unique_fd.h"
#include "stream/stream_result.h"

namespace kestrune {

// How long a TLS handshake may take once the TCP connection stands: a server that stalls in it
// fails the session instead of holding it for ever (a stop still ends the wait at once).
inline constexpr std::chrono::milliseconds kTlsHandshakeLimit{10000};

// One connection of a stream session or playlist read: a non-blocking TCP socket, with TLS over
// it for an https station. Owned and used by one thread (the stream thread, or the add-station
// screen's check thread); only the stop and wake events come from other threads. Every wait is
// one poll() on the socket and the events together (as in socket_transport.h), so a stop ends a
// connect, a handshake, a send or a receive at once. Closes on destruction.
//
// TLS is OpenSSL's: TLS 1.2 or later, SNI for a host name, the certificate chain verified against
// the system's trust store and whatever OpenSSL's SSL_CERT_FILE / SSL_CERT_DIR add, and the host
// name (or IP address) checked against the certificate's subjectAltName entries, never its
// subject's CN. A name's one trailing dot ("host.example.") is left out of both SNI and the check.
// Verification cannot be switched off.
class StreamConnection {
 public:
  StreamConnection() = default;
  ~StreamConnection() { Close(); }

  StreamConnection(const StreamConnection&) = delete;
  StreamConnection& operator=(const StreamConnection&) = delete;

  // What Connect returns when the connection stands. It shares 0 with StreamResult::kStopped,
  // which Connect returns when it found `stop` signalled first: neither is a failure, and the
  // caller tells them apart by testing the stop event right after.
  static constexpr StreamResult kConnected = StreamResult::kStopped;

  // Connects to `address` (closing whatever was open), then, with `tls_host`, runs the TLS
  // handshake for that host within `handshake_limit`. kConnected when the connection stands, or
  // kStopped (the same value) when `stop` was found signalled first; else kConnectFailed,
  // kSecureChannelFailed or kCertificateUntrusted, with nothing left open.
  // With `connect_limit`, a TCP connection not made within it fails (kConnectFailed).
  StreamResult Connect(const sockaddr_in& address, const std::optional<std::string>& tls_host,
                       const StopEvent& stop,
                       std::chrono::milliseconds handshake_limit = kTlsHandshakeLimit,
                       std::optional<std::chrono::milliseconds> connect_limit = std::nullopt);

  // As SendRequest() in socket_transport.h, through TLS when there is TLS.
  bool Send(std::string_view data, const StopEvent& stop);

  // As ReceiveInto() in socket_transport.h (bytes > 0; 0 for closed, stopped or woken; -1 for
  // an error), through TLS when there is TLS. A TLS peer that closes without saying so counts as
  // closed, as a plain one does.
  std::ptrdiff_t ReceiveInto(std::span<std::uint8_t> buffer, const StopEvent& stop,
                             const StopEvent* wake = nullptr);

  // Says goodbye to a TLS peer (one try, never waiting), shuts the socket down both ways and
  // closes it. Harmless when nothing is open.
  void Close();

  bool IsOpen() const { return socket_.Valid(); }
  bool IsSecure() const { return tls_ != nullptr; }

 private:
  StreamResult Handshake(const std::string& host, const StopEvent& stop,
                         std::chrono::milliseconds limit);

  // Released in this order by Close(): the TLS session, its context, then the socket.
  UniqueFd socket_;
  SslContextPtr context_;
  SslPtr tls_;
};

}  // namespace kestrune
