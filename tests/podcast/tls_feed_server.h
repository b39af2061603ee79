#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/unique_fd.h"

namespace kestrune::testing {

// An https server on 127.0.0.1 for feed tests: `openssl s_server -WWW` serving the given files
// with a certificate made for 127.0.0.1 on the spot. Usable() is false when openssl is missing
// or would not start (the tests then skip). The server ends with this object.
class TlsFeedServer {
 public:
  explicit TlsFeedServer(const std::map<std::string, std::string>& files);
  ~TlsFeedServer();

  TlsFeedServer(const TlsFeedServer&) = delete;
  TlsFeedServer& operator=(const TlsFeedServer&) = delete;

  bool Usable() const { return port_ != 0; }
  // "https://127.0.0.1:PORT" followed by `path`.
  std::string Url(const std::string& path) const;
  // The certificate to trust.
  std::string CertificateFile() const { return (dir_ / "cert.pem").string(); }

 private:
  std::filesystem::path dir_;
  // The server's output stays open while it runs: it would die writing to a closed pipe.
  UniqueFd output_;
  pid_t server_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace kestrune::testing
