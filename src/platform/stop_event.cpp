#include "platform/stop_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace kestrune {

StopEvent::StopEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopEvent::Signal() {
  const std::uint64_t one = 1;
  // The counter only saturates after 2^64-2 signals; EAGAIN then still leaves it readable.
  while (::write(fd_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void StopEvent::Reset() {
  std::uint64_t value = 0;
  // A non-semaphore eventfd read takes the whole counter back to zero; EAGAIN means it was zero.
  while (::read(fd_.Get(), &value, sizeof value) < 0 && errno == EINTR) {
  }
}

bool StopEvent::IsSignalled() const {
  return Wait(std::chrono::milliseconds(0));
}

bool StopEvent::Wait(std::chrono::milliseconds timeout) const {
  return WaitAny({this}, timeout) == 0;
}

int StopEvent::WaitAny(std::initializer_list<const StopEvent*> events,
                       std::chrono::milliseconds timeout) {
  std::array<pollfd, 8> fds{};
  const std::size_t count = std::min(events.size(), fds.size());
  std::size_t i = 0;
  for (const StopEvent* event : events) {
    if (i == count) {
      break;
    }
    fds[i++] = pollfd{event->Fd(), POLLIN, 0};
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int wait_ms = static_cast<int>(
        std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
    const int ready = ::poll(fds.data(), count, wait_ms);
    if (ready > 0) {
      for (std::size_t j = 0; j < count; ++j) {
        if ((fds[j].revents & POLLIN) != 0) {
          return static_cast<int>(j);
        }
      }
      return -1;
    }
    if (ready == 0 || errno != EINTR) {
      return -1;
    }
  }
}

}  // namespace kestrune
