#include "platform/tracked_threads.h"

#include <system_error>
#include <utility>

namespace kestrune {

TrackedThreads::~TrackedThreads() {
  std::list<Job> jobs;
  {
    std::lock_guard lock(mutex_);
    jobs.swap(jobs_);
  }
  for (Job& job : jobs) {
    job.thread.join();
  }
}

bool TrackedThreads::Start(std::function<void()> job) {
  return StartReporting([job = std::move(job)](const MarkEnded&) { job(); });
}

bool TrackedThreads::StartReporting(std::function<void(const MarkEnded& mark_ended)> work) {
  std::lock_guard lock(mutex_);
  ReapFinished();
  Job& job = jobs_.emplace_back();
  try {
    job.thread = std::thread([this, &job, work = std::move(work)] {
      // Only this thread reads it: once the job has marked itself, a Reap() holding mutex_ may
      // be joining this very thread, so the end must not take mutex_ again.
      bool marked = false;
      try {
        const MarkEnded mark_ended = [this, &job, &marked] {
          if (!marked) {
            marked = true;
            MarkDone(job);
          }
        };
        work(mark_ended);
      } catch (...) {
        // Out of memory: the job's work is lost, silently, like any other failure of it.
      }
      if (!marked) {
        MarkDone(job);
      }
    });
  } catch (const std::system_error&) {
    jobs_.pop_back();
    return false;
  }
  return true;
}

void TrackedThreads::MarkDone(Job& job) {
  {
    std::lock_guard lock(mutex_);
    job.done = true;
  }
  job_ended_.notify_all();
}

void TrackedThreads::ReapFinished() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->done) {
      it->thread.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

bool TrackedThreads::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const bool idle = job_ended_.wait_for(lock, timeout, [&] {
    for (const Job& job : jobs_) {
      if (!job.done) {
        return false;
      }
    }
    return true;
  });
  ReapFinished();
  return idle;
}

void TrackedThreads::Reap() {
  std::lock_guard lock(mutex_);
  ReapFinished();
}

std::size_t TrackedThreads::Running() const {
  std::lock_guard lock(mutex_);
  std::size_t running = 0;
  for (const Job& job : jobs_) {
    running += job.done ? 0 : 1;
  }
  return running;
}

std::size_t TrackedThreads::Tracked() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

}  // namespace kestrune
