/*
 * Builds a short-lived certificate authority with OpenSSL, signs the server certificates that test
 * clients should accept or refuse, and wraps each in a server context. Make() does all the work in
 * one pass: keys, then the CA, then the certificates, then PEM text and contexts. A failed step
 * leaves an empty handle, which later steps test, so callers get a complete set or nothing.
 * ServerContext() afterwards only picks one of the finished contexts.
 */
#include "tls_credentials.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace kestrune::testbed {
namespace {

constexpr long kValidBefore = 3600;         // seconds: a client clock slightly behind still agrees
constexpr long kValidFor = 7L * 24 * 3600;  // seconds
constexpr const char* kLocalNames = "IP:127.0.0.1,DNS:localhost";

// Yields an empty pointer on failure; Make() tests all its keys before using them.
EvpKeyPtr MakeKey() {
  return EvpKeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// Builds the extension from OpenSSL's config-style text. Some values read the certificates, so
// order matters: "hash" needs the subject's public key to be set already, and "keyid:always" needs
// the issuer to carry a subject key identifier.
bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // The context starts uninitialised and X509V3_set_ctx leaves its config database alone, so that
  // is cleared here.
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) {
    return false;
  }
  // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

struct CertificateRequest {
  const char* common_name;
  const char* alt_names;  // subjectAltName; none for the CA and a CN-only server certificate
  long serial;
  bool is_ca;
};

// A certificate for `key`, signed by `issuer_key` as `issuer`; self-signed when `issuer` is none.
X509Ptr MakeCertificate(const CertificateRequest& request, EVP_PKEY* key, X509* issuer,
                        EVP_PKEY* issuer_key) {
  X509Ptr certificate(X509_new());
  if (!certificate) {
    return nullptr;
  }
  X509* cert = certificate.get();
  X509* signer = issuer != nullptr ? issuer : cert;
  const bool is_ca = request.is_ca;
  // The chain stops at the first failure, and its order counts. The subject is set before the
  // issuer name because a self-signed certificate copies its own subject. The validity window
  // spans 3600 + 604800 = 608400 seconds around the present.
  bool ok = X509_set_version(cert, X509_VERSION_3) == 1 &&
            ASN1_INTEGER_set(X509_get_serialNumber(cert), request.serial) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(cert), -kValidBefore) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert), kValidFor) != nullptr &&
            X509_set_pubkey(cert, key) == 1 &&
            X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(request.common_name),
                                       -1, -1, 0) == 1 &&
            X509_set_issuer_name(cert, X509_get_subject_name(signer)) == 1 &&
            AddExtension(cert, signer, NID_subject_key_identifier, "hash");
  if (is_ca) {
    ok = ok && AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // A self-signed certificate skips the authority key identifier, having no separate issuer to
    // point to.
    ok = ok && AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert, signer, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(cert, signer, NID_ext_key_usage, "serverAuth") &&
         (request.alt_names == nullptr ||
          AddExtension(cert, signer, NID_subject_alt_name, request.alt_names)) &&
         (issuer == nullptr ||
          AddExtension(cert, signer, NID_authority_key_identifier, "keyid:always"));
  }
  // Signing comes last because the signature covers every field and extension above. X509_sign
  // returns the signature's length, hence the test for more than zero.
  ok = ok && X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0;
  return ok ? std::move(certificate) : nullptr;
}

// Returns an empty string on failure, which Make() treats as an error.
std::string PemOf(X509* certificate) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) {
    return {};
  }
  char* data = nullptr;
  // The data still belongs to the BIO, so it is copied into the string before the BIO is freed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// The context takes its own references to the certificate and key, so the caller may release its
// handles afterwards. A key that does not match the certificate gives null.
SslContextPtr MakeServerContext(X509* certificate, EVP_PKEY* key) {
  SslContextPtr context(SSL_CTX_new(TLS_server_method()));
  if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate(context.get(), certificate) != 1 ||
      SSL_CTX_use_PrivateKey(context.get(), key) != 1 ||
      SSL_CTX_check_private_key(context.get()) != 1) {
    return nullptr;
  }
  // Writes are retried with the rest of the same bytes, possibly from a moved buffer.
  SSL_CTX_set_mode(context.get(),
                   SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return context;
}

}  // namespace

std::string_view TlsQuirkName(TlsQuirk quirk) {
  switch (quirk) {
    case TlsQuirk::kOtherHost:
      return "other-host";
    case TlsQuirk::kSelfSigned:
      return "self-signed";
    case TlsQuirk::kCloseInHandshake:
      return "close-in-handshake";
    case TlsQuirk::kStallInHandshake:
      return "stall-in-handshake";
    case TlsQuirk::kNoCloseNotify:
      return "no-close-notify";
    case TlsQuirk::kCommonNameOnly:
      return "cn-only";
    case TlsQuirk::kGarbage:
      break;
  }
  return "garbage";
}

std::unique_ptr<TlsCredentials> TlsCredentials::Make(std::string* error) {
  std::unique_ptr<TlsCredentials> made(new TlsCredentials());
  EvpKeyPtr ca_key = MakeKey();
  EvpKeyPtr server_key = MakeKey();
  EvpKeyPtr lone_key = MakeKey();
  X509Ptr ca;
  X509Ptr trusted;
  X509Ptr other_host;
  X509Ptr self_signed;
  X509Ptr common_name_only;
  if (ca_key && server_key && lone_key) {
    ca =
        MakeCertificate({"Kestrune Test Bed CA", nullptr, 1, true}, ca_key.get(), nullptr, nullptr);
  }
  if (ca) {
    trusted = MakeCertificate({"127.0.0.1", kLocalNames, 2, false}, server_key.get(), ca.get(),
                              ca_key.get());
    other_host = MakeCertificate({"other.invalid", "DNS:other.invalid", 3, false}, server_key.get(),
                                 ca.get(), ca_key.get());
    // With no issuer passed, the certificate names itself as issuer and is signed by lone_key, so
    // it does not chain to the CA.
    self_signed =
        MakeCertificate({"127.0.0.1", kLocalNames, 4, false}, lone_key.get(), nullptr, nullptr);
    common_name_only =
        MakeCertificate({"localhost", nullptr, 5, false}, server_key.get(), ca.get(), ca_key.get());
    made->ca_pem_ = PemOf(ca.get());
  }
  if (trusted && other_host && self_signed && common_name_only && !made->ca_pem_.empty()) {
    made->trusted_ = MakeServerContext(trusted.get(), server_key.get());
    made->other_host_ = MakeServerContext(other_host.get(), server_key.get());
    made->self_signed_ = MakeServerContext(self_signed.get(), lone_key.get());
    made->common_name_only_ = MakeServerContext(common_name_only.get(), server_key.get());
  }
  // This one test catches every earlier failure: if, say, the CA could not be made, no context was
  // created either.
  if (!made->trusted_ || !made->other_host_ || !made->self_signed_ || !made->common_name_only_) {
    if (error != nullptr) {
      char text[256] = {};
      ERR_error_string_n(ERR_get_error(), text, sizeof text);
      *error = std::string("cannot make the TLS certificates: ") + text;
    }
    return nullptr;
  }
  return made;
}

// The pointer is borrowed and stays owned by this object; a caller that must outlive it needs its
// own reference.
SSL_CTX* TlsCredentials::ServerContext(TlsCertificate certificate) const {
  switch (certificate) {
    case TlsCertificate::kOtherHost:
      return other_host_.get();
    case TlsCertificate::kSelfSigned:
      return self_signed_.get();
    case TlsCertificate::kCommonNameOnly:
      return common_name_only_.get();
    case TlsCertificate::kTrusted:
      break;
  }
  return trusted_.get();
}

}  // namespace kestrune::testbed
