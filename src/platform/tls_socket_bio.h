#pragma once

#include <openssl/ssl.h>

namespace kestrune {

// Makes `ssl` read and write the socket `fd` (not owned; it must outlive `ssl`'s use of it)
// through recv() and send(MSG_NOSIGNAL). OpenSSL's own socket BIO writes with write(), which
// raises SIGPIPE on a connection the peer has reset and would end the whole process. A
// non-blocking socket gives SSL_ERROR_WANT_READ / SSL_ERROR_WANT_WRITE as usual. False when
// OpenSSL could not make the BIO.
bool AttachSocket(SSL* ssl, int fd);

}  // namespace kestrune
