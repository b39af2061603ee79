/*
 * Carries signal numbers from the handler to the event loop through a non-blocking socket pair.
 * The constructor builds the whole path before it hooks the signals. Handler, being static, finds
 * the write end through a process-wide atomic, and OnReadable drains the read end into the
 * callback.
 */
#include "app/desktop/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kestrune {
namespace {

// The write end for the handler; -1 while no instance is installed.
std::atomic<int> g_write_fd{-1};

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal)
    : on_signal_(std::move(on_signal)) {
  int fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
    return;
  }
  read_end_.Reset(fds[0]);
  write_end_.Reset(fds[1]);
  notifier_ = std::make_unique<QSocketNotifier>(read_end_.Get(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { OnReadable(); });
  // Published before sigaction, so a signal that arrives right after the hook already finds its
  // descriptor.
  g_write_fd.store(write_end_.Get());

  struct sigaction action {};
  action.sa_handler = &TerminationSignals::Handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = ::sigaction(SIGINT, &action, &previous_int_) == 0 &&
               ::sigaction(SIGTERM, &action, &previous_term_) == 0;
}

TerminationSignals::~TerminationSignals() {
  if (installed_) {
    ::sigaction(SIGINT, &previous_int_, nullptr);
    ::sigaction(SIGTERM, &previous_term_, nullptr);
  }
  g_write_fd.store(-1);
}

void TerminationSignals::Handler(int signal_number) {
  // write may change errno, which the interrupted code could be about to read.
  const int saved_errno = errno;
  const int fd = g_write_fd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void TerminationSignals::OnReadable() {
  unsigned char bytes[16];
  for (;;) {
    const ssize_t got = ::read(read_end_.Get(), bytes, sizeof bytes);
    // Once the pair is drained the non-blocking read gives -1, which ends the loop.
    if (got <= 0) {
      return;
    }
    for (ssize_t i = 0; i < got; ++i) {
      // SIGINT and then SIGTERM arrive as bytes 2 and 15, so the callback runs twice, in that
      // order.
      on_signal_(bytes[i]);
    }
  }
}

}  // namespace kestrune
