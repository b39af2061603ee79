#include "platform/tracked_threads.h"

#include <system_error>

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

bool TrackedThreads::Start(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  ReapFinished();
  Job& job = jobs_.emplace_back();
  try {
    job.thread = std::thread([this, &job, work = std::move(work)] {
      try {
        work();
      } catch (...) {
        // Out of memory: the job's work is lost, silently, like any other failure of it.
      }
      {
        std::lock_guard done_lock(mutex_);
        job.done = true;
      }
      job_ended_.notify_all();
    });
  } catch (const std::system_error&) {
    jobs_.pop_back();
    return false;
  }
  return true;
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

std::size_t TrackedThreads::Running() const {
  std::lock_guard lock(mutex_);
  std::size_t running = 0;
  for (const Job& job : jobs_) {
    running += job.done ? 0 : 1;
  }
  return running;
}

}  // namespace kestrune
