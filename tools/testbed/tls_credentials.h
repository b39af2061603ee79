#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/openssl_handles.h"

namespace kestrune::testbed {

// Which certificate a TLS listener of the test bed shows.
enum class TlsCertificate {
  kTrusted,         // for 127.0.0.1 and localhost, signed by the test bed's CA
  kOtherHost,       // signed by the CA, but for "other.invalid" only
  kSelfSigned,      // for 127.0.0.1 and localhost, signed by nobody the client trusts
  kCommonNameOnly,  // signed by the CA; "localhost" only as its subject's CN, no subjectAltName
};

// The bad TLS servers of the test bed, each on a port of its own (a client sees the fault before
// it could name a path).
enum class TlsQuirk {
  kOtherHost,         // a certificate for "other.invalid", signed by the CA
  kSelfSigned,        // a self-signed certificate for 127.0.0.1 and localhost
  kCloseInHandshake,  // reads the client's hello, then resets the connection
  kStallInHandshake,  // reads the client's hello, then says nothing until the client gives up
  kGarbage,           // answers the hello with a plain ICY header and audio bytes, no TLS
  // The bed's own certificate and every path, but each answer ends with a bare TCP close, no
  // close_notify, as many HTTP and streaming servers end theirs.
  kNoCloseNotify,
  // A certificate signed by the CA that names "localhost" only in its subject's CN, with no
  // subjectAltName, as certificates did before SANs were required.
  kCommonNameOnly,
};
inline constexpr TlsQuirk kTlsQuirks[] = {TlsQuirk::kOtherHost,        TlsQuirk::kSelfSigned,
                                          TlsQuirk::kCloseInHandshake, TlsQuirk::kStallInHandshake,
                                          TlsQuirk::kGarbage,          TlsQuirk::kNoCloseNotify,
                                          TlsQuirk::kCommonNameOnly};
// "other-host", "self-signed", "close-in-handshake", "stall-in-handshake", "garbage",
// "no-close-notify", "cn-only".
std::string_view TlsQuirkName(TlsQuirk quirk);

// The test bed's own certificate authority and the server certificates it signs, all made in
// memory when the test bed starts (P-256 keys, valid from an hour ago for a week), so no key ever
// lies on disk and every run trusts a different CA. Immutable after Make(); the contexts may be
// used from any thread (SSL_new on a shared SSL_CTX is thread-safe).
class TlsCredentials {
 public:
  // None, with `error` set, when OpenSSL refuses a step.
  static std::unique_ptr<TlsCredentials> Make(std::string* error);

  // The CA certificate in PEM, for a client's trust store (SSL_CERT_FILE).
  const std::string& CaPem() const { return ca_pem_; }
  // A server context showing `certificate`; TLS 1.2 at least.
  SSL_CTX* ServerContext(TlsCertificate certificate) const;

 private:
  TlsCredentials() = default;

  std::string ca_pem_;
  SslContextPtr trusted_;
  SslContextPtr other_host_;
  SslContextPtr self_signed_;
  SslContextPtr common_name_only_;
};

}  // namespace kestrune::testbed
