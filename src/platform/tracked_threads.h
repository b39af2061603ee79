#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace kestrune {

// Threads that are started and not waited for by whoever started them (a rating, a screen's
// search the user left), yet must not outlive what they use: the destructor joins every one
// still running. Whatever they do must be bounded, and cancellable by the owner before the join.
//
// Any thread; a job must not start or wait for jobs of the same object.
class TrackedThreads {
 public:
  TrackedThreads() = default;
  ~TrackedThreads();

  TrackedThreads(const TrackedThreads&) = delete;
  TrackedThreads& operator=(const TrackedThreads&) = delete;

  // Runs `job` on a new thread; false when no thread could be made (the job is dropped). An
  // exception out of `job` is swallowed: its work is lost, like a failed request.
  bool Start(std::function<void()> job);

  // Waits up to `timeout` for every thread started so far; true when none is left running.
  bool WaitIdle(std::chrono::milliseconds timeout);

  std::size_t Running() const;

 private:
  // Joins the threads that have ended. Caller holds mutex_.
  void ReapFinished();

  struct Job {
    std::thread thread;
    bool done = false;  // guarded by mutex_
  };
  mutable std::mutex mutex_;
  std::condition_variable job_ended_;
  std::list<Job> jobs_;  // guarded by mutex_; a list, so a running job's entry never moves
};

}  // namespace kestrune
