#include "platform/tls_socket_bio.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace kestrune {
namespace {

int FdOf(BIO* bio) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

bool WouldBlock() {
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

int Write(BIO* bio, const char* data, std::size_t size, std::size_t* written) {
  BIO_clear_retry_flags(bio);
  const ssize_t sent = ::send(FdOf(bio), data, size, MSG_NOSIGNAL);
  if (sent >= 0) {
    *written = static_cast<std::size_t>(sent);
    return 1;
  }
  if (WouldBlock()) {
    BIO_set_retry_write(bio);
  }
  return 0;
}

int Read(BIO* bio, char* data, std::size_t size, std::size_t* read) {
  BIO_clear_retry_flags(bio);
  const ssize_t got = ::recv(FdOf(bio), data, size, 0);
  if (got > 0) {
    *read = static_cast<std::size_t>(got);
    return 1;
  }
  if (got == 0) {
    // The peer's FIN. OpenSSL asks BIO_eof() after a read that moved nothing, and only a true
    // answer tells it a close from a broken connection (unexpected EOF, not SSL_ERROR_SYSCALL).
    BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
  } else if (WouldBlock()) {
    BIO_set_retry_read(bio);
  }
  return 0;  // end of stream or a broken connection
}

long Control(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;  // every byte goes straight to the socket, so there is never anything to flush
    case BIO_CTRL_EOF:
      return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    default:
      return 0;
  }
}

int Create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

struct MethodDeleter {
  void operator()(BIO_METHOD* method) const { BIO_meth_free(method); }
};

// Made once, on first use from any thread; read-only afterwards.
const BIO_METHOD* SocketMethod() {
  static const std::unique_ptr<BIO_METHOD, MethodDeleter> method = [] {
    std::unique_ptr<BIO_METHOD, MethodDeleter> made(
        BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kestrune socket"));
    if (made && BIO_meth_set_write_ex(made.get(), &Write) == 1 &&
        BIO_meth_set_read_ex(made.get(), &Read) == 1 &&
        BIO_meth_set_ctrl(made.get(), &Control) == 1 &&
        BIO_meth_set_create(made.get(), &Create) == 1) {
      return made;
    }
    return std::unique_ptr<BIO_METHOD, MethodDeleter>();
  }();
  return method.get();
}

}  // namespace

bool AttachSocket(SSL* ssl, int fd) {
  const BIO_METHOD* method = SocketMethod();
  if (method == nullptr || fd < 0) {
    return false;
  }
  BIO* bio = BIO_new(method);
  if (bio == nullptr) {
    return false;
  }
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
  SSL_set_bio(ssl, bio, bio);  // `ssl` owns the BIO from here on
  return true;
}

}  // namespace kestrune
