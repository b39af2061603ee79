#include "platform/unique_fd.h"

#include <unistd.h>

namespace kestrune {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) {
    // Linux releases the descriptor even when close() reports EINTR, so it is never retried.
    ::close(fd_);
  }
  fd_ = fd;
}

}  // namespace kestrune
