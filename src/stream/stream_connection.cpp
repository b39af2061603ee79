#include "stream/stream_connection.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>

#include "platform/tls_socket_bio.h"
#include "stream/socket_transport.h"

namespace kestrune {
namespace {

using Clock = std::chrono::steady_clock;

bool IsIpAddress(const std::string& host) {
  in6_addr ignored{};
  return ::inet_pton(AF_INET, host.c_str(), &ignored) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), &ignored) == 1;
}

// A context for one connection: it reads the trust store (the system's, and SSL_CERT_FILE /
// SSL_CERT_DIR) as it is now, and verifies the peer always.
SslContextPtr MakeClientContext() {
  SslContextPtr context(SSL_CTX_new(TLS_client_method()));
  if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_default_verify_paths(context.get()) != 1) {
    return nullptr;
  }
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  // A send is retried with the rest of the same bytes, as over a plain socket.
  SSL_CTX_set_mode(context.get(),
                   SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return context;
}

// After a TLS call on `tls` returned `result` (no byte moved): waits as WaitForSocket does for
// what the call asked for (the socket readable or writable), kFailed when it failed for good.
WaitOutcome WaitAsAsked(SSL* tls, int result, int fd, const StopEvent& stop,
                        const StopEvent* wake = nullptr, int timeout_ms = -1) {
  short events = 0;
  switch (SSL_get_error(tls, result)) {
    case SSL_ERROR_WANT_READ:
      events = POLLIN;
      break;
    case SSL_ERROR_WANT_WRITE:
      events = POLLOUT;
      break;
    default:
      return WaitOutcome::kFailed;
  }
  short revents = 0;
  return WaitForSocket(fd, events, stop, revents, wake, timeout_ms);
}

// A peer that closes without TLS's close_notify (many streaming servers do) has closed all
// the same; only the error queue tells that from a broken connection.
bool ClosedWithoutGoodbye(SSL* tls, int result) {
  const int error = SSL_get_error(tls, result);
  return error == SSL_ERROR_ZERO_RETURN ||
         (error == SSL_ERROR_SSL &&
          ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

}  // namespace

StreamResult StreamConnection::Connect(const sockaddr_in& address,
                                       const std::optional<std::string>& tls_host,
                                       const StopEvent& stop,
                                       std::chrono::milliseconds handshake_limit,
                                       std::optional<std::chrono::milliseconds> connect_limit) {
  Close();
  const int timeout_ms = connect_limit ? static_cast<int>(connect_limit->count()) : -1;
  if (!OpenConnection(socket_, address, stop, timeout_ms)) {
    return StreamResult::kConnectFailed;
  }
  if (stop.IsSignalled()) {
    return StreamResult::kStopped;
  }
  if (!tls_host) {
    return kConnected;
  }
  const StreamResult result = Handshake(*tls_host, stop, handshake_limit);
  // A stopped handshake (kStopped, the same value as kConnected) leaves the socket to the
  // caller, which ends on the stop; every failure closes it.
  if (result != kConnected) {
    Close();
  }
  return result;
}

StreamResult StreamConnection::Handshake(const std::string& host, const StopEvent& stop,
                                         std::chrono::milliseconds limit) {
  context_ = MakeClientContext();
  tls_.reset(context_ ? SSL_new(context_.get()) : nullptr);
  if (!tls_ || !AttachSocket(tls_.get(), socket_.Get())) {
    return StreamResult::kSecureChannelFailed;
  }
  SSL* tls = tls_.get();
  // "host.example." is "host.example" written with the root's dot. A certificate names the host
  // without it and SNI must not carry it (RFC 6066 3), so one dot is left out of both; the
  // connection itself went where the name as typed led.
  std::string name = host;
  if (name.size() > 1 && name.back() == '.') {
    name.pop_back();
  }
  bool named = false;
  if (IsIpAddress(name)) {
    // An address is checked against the certificate's IP entries and never sent as SNI.
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), name.c_str()) == 1;
  } else {
    // The name must be among the certificate's subjectAltName entries: a client must not fall
    // back to the subject's CN (RFC 9525 6.3), which names no host reliably.
    SSL_set_hostflags(tls,
                      X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    named =
        SSL_set1_host(tls, name.c_str()) == 1 && SSL_set_tlsext_host_name(tls, name.c_str()) == 1;
  }
  if (!named) {
    return StreamResult::kSecureChannelFailed;
  }

  const auto deadline = Clock::now() + limit;
  for (;;) {
    ERR_clear_error();
    const int connected = SSL_connect(tls);
    if (connected == 1) {
      return kConnected;
    }
    switch (WaitAsAsked(tls, connected, socket_.Get(), stop, nullptr, MillisecondsLeft(deadline))) {
      case WaitOutcome::kSocketReady:
        break;
      case WaitOutcome::kStopped:
        return StreamResult::kStopped;
      case WaitOutcome::kFailed:
      case WaitOutcome::kTimedOut:
        return SSL_get_verify_result(tls) != X509_V_OK ? StreamResult::kCertificateUntrusted
                                                       : StreamResult::kSecureChannelFailed;
    }
  }
}

bool StreamConnection::Send(std::string_view data, const StopEvent& stop) {
  if (!tls_) {
    return SendRequest(socket_, data, stop);
  }
  while (!data.empty()) {
    if (stop.IsSignalled()) {
      return true;
    }
    ERR_clear_error();
    const int sent = SSL_write(tls_.get(), data.data(),
                               static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX)));
    if (sent > 0) {
      data.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    switch (WaitAsAsked(tls_.get(), sent, socket_.Get(), stop)) {
      case WaitOutcome::kSocketReady:
        break;
      case WaitOutcome::kStopped:
        return true;
      case WaitOutcome::kFailed:
      case WaitOutcome::kTimedOut:
        return false;
    }
  }
  return true;
}

std::ptrdiff_t StreamConnection::ReceiveInto(std::span<std::uint8_t> buffer, const StopEvent& stop,
                                             const StopEvent* wake) {
  if (!tls_) {
    return kestrune::ReceiveInto(socket_, buffer, stop, wake);
  }
  if (buffer.empty()) {
    return 0;
  }
  if (stop.IsSignalled() || (wake != nullptr && wake->IsSignalled())) {
    return 0;
  }
  for (;;) {
    // Decrypted bytes may already wait inside the TLS session, where poll() cannot see them,
    // so the read comes first and the wait only when it asks for one.
    ERR_clear_error();
    const int received = SSL_read(tls_.get(), buffer.data(),
                                  static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX)));
    if (received > 0) {
      return received;
    }
    switch (WaitAsAsked(tls_.get(), received, socket_.Get(), stop, wake)) {
      case WaitOutcome::kSocketReady:
        break;
      case WaitOutcome::kStopped:
        return 0;
      case WaitOutcome::kFailed:
      case WaitOutcome::kTimedOut:
        return ClosedWithoutGoodbye(tls_.get(), received) ? 0 : -1;
    }
  }
}

void StreamConnection::Close() {
  if (tls_ && SSL_is_init_finished(tls_.get()) == 1) {
    ERR_clear_error();
    SSL_shutdown(tls_.get());
  }
  tls_.reset();
  context_.reset();
  CloseConnection(socket_);
}

}  // namespace kestrune
