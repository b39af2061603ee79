#pragma once

#include <sys/resource.h>
#include <unistd.h>

namespace kestrune::testing {

// While it lives, the process may open no further descriptor: the soft RLIMIT_NOFILE is lowered
// to the lowest free descriptor number. Only for a test that runs no other thread meanwhile.
class NoSpareDescriptors {
 public:
  NoSpareDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest_free = ::dup(0);
    if (lowest_free >= 0) {
      ::close(lowest_free);
      rlimit lowered = saved_;
      lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
      active_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
  }
  ~NoSpareDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  NoSpareDescriptors(const NoSpareDescriptors&) = delete;
  NoSpareDescriptors& operator=(const NoSpareDescriptors&) = delete;

  bool Active() const { return active_; }

 private:
  rlimit saved_{};
  bool active_ = false;
};

}  // namespace kestrune::testing
