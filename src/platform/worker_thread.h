#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace kestrune {

// One worker thread with an exit code, like the handheld's threads: the owner can ask whether it
// is still active and collect its exit code once it has ended. Owned and driven by one thread
// (the one that starts it); IsActive() and ExitCode() may be called from any thread.
class WorkerThread {
 public:
  WorkerThread() = default;
  // Joins a thread that is still running: a worker never outlives the objects its owner holds.
  ~WorkerThread();

  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Runs `body` on a new thread. False when a thread was started before and not yet joined, or
  // when the system cannot make one.
  bool Start(std::function<int()> body);

  // True from Start() until `body` has returned.
  bool IsActive() const { return active_.load(std::memory_order_acquire); }

  // The value `body` returned, once it has returned; none before and when never started.
  std::optional<int> ExitCode() const;

  // Waits for the end of the thread and returns its exit code; none when never started.
  std::optional<int> Join();

  bool Started() const { return thread_.joinable(); }

 private:
  std::thread thread_;
  std::atomic<bool> active_{false};
  std::atomic<bool> finished_{false};
  int exit_code_ = 0;  // written by the worker before finished_ is released
};

}  // namespace kestrune
