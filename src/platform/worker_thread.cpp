#include "platform/worker_thread.h"

#include <new>
#include <system_error>
#include <utility>

namespace kestrune {

WorkerThread::~WorkerThread() {
  Join();
}

bool WorkerThread::Start(std::function<int()> body) {
  if (thread_.joinable()) {
    return false;
  }
  finished_.store(false, std::memory_order_relaxed);
  active_.store(true, std::memory_order_release);
  try {
    thread_ = std::thread([this, body = std::move(body)] {
      exit_code_ = body();
      finished_.store(true, std::memory_order_release);
      active_.store(false, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    active_.store(false, std::memory_order_release);
    return false;  // no thread could be made (resource limits)
  } catch (const std::bad_alloc&) {
    active_.store(false, std::memory_order_release);
    return false;  // no memory for the thread's state
  }
  return true;
}

std::optional<int> WorkerThread::ExitCode() const {
  if (!finished_.load(std::memory_order_acquire)) {
    return std::nullopt;
  }
  return exit_code_;
}

std::optional<int> WorkerThread::Join() {
  if (thread_.joinable()) {
    thread_.join();
  }
  return ExitCode();
}

}  // namespace kestrune
