#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace kestrune {

// Threads that are started and not waited for by whoever started them (a rating, a feed read, a
// screen's search the user left), yet must not outlive what they use: ended ones are joined on
// the next Start() or Reap(), and the destructor joins every one still running. Whatever they do
// must be bounded, and cancellable by the owner before the join.
//
// Any thread; a job must not start, wait for or reap jobs of the same object.
class TrackedThreads {
 public:
  // Handed to a job started with StartReporting(); counts that job as ended at once.
  using MarkEnded = std::function<void()>;

  TrackedThreads() = default;
  ~TrackedThreads();

  TrackedThreads(const TrackedThreads&) = delete;
  TrackedThreads& operator=(const TrackedThreads&) = delete;

  // Runs `job` on a new thread; false when no thread could be made (the job is dropped). An
  // exception out of `job` is swallowed: its work is lost, like a failed request.
  bool Start(std::function<void()> job);

  // Like Start(), for a job whose last act tells someone that it has ended (posts its result):
  // it calls `mark_ended` right before, so whoever receives that report finds the job ended and
  // can join it at once with Reap(). After the call the job may only report and return; it must
  // not wait for anything.
  bool StartReporting(std::function<void(const MarkEnded& mark_ended)> job);

  // Waits up to `timeout` for every thread started so far; true when none is left running.
  bool WaitIdle(std::chrono::milliseconds timeout);

  // Joins the threads that have ended (or marked themselves ended).
  void Reap();

  // Jobs neither ended nor marked ended.
  std::size_t Running() const;
  // Jobs started and not yet joined.
  std::size_t Tracked() const;

 private:
  struct Job {
    std::thread thread;
    bool done = false;  // guarded by mutex_
  };

  // Counts `job` as ended and wakes WaitIdle(). Takes mutex_.
  void MarkDone(Job& job);
  // Joins the threads that have ended. Caller holds mutex_.
  void ReapFinished();

  mutable std::mutex mutex_;
  std::condition_variable job_ended_;
  std::list<Job> jobs_;  // guarded by mutex_; a list, so a running job's entry never moves
};

}  // namespace kestrune
