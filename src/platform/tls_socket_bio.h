#pragma once

#include <openssl/ssl.h>

namespace kestrune {

// Makes `ssl` read and write the socket `fd` (not owned; it must outlive `ssl`'s use of it)
// through recv() and send(MSG_NOSIGNAL). OpenSSL's own socket BIO writes with write(), which
// raises SIGPIPE on a connection the peer has reset and would end the whole process. A
// non-blocking socket gives SSL_ERROR_WANT_READ / SSL_ERROR_WANT_WRITE as usual. The peer's
// orderly close is remembered for BIO_eof(), so a close without TLS's close_notify reads as an
// unexpected EOF (SSL_R_UNEXPECTED_EOF_WHILE_READING) and a reset as SSL_ERROR_SYSCALL. False when
// OpenSSL could not make the BIO.
bool AttachSocket(SSL* ssl, int fd);

}  // namespace kestrune
