#include "directory/station_notifier.h"

#include <system_error>

#include "directory/service_directory.h"

namespace kestrune {

StationNotifier::StationNotifier(const DirectoryClient& client, IdentityStore& identity)
    : own_directory_(std::make_unique<ServiceDirectory>(identity)),
      directory_(*own_directory_),
      client_(client) {}

StationNotifier::StationNotifier(StationDirectory& directory, const DirectoryClient& client)
    : directory_(directory), client_(client) {}

StationNotifier::~StationNotifier() {
  std::list<Job> jobs;
  {
    std::lock_guard lock(mutex_);
    jobs.swap(jobs_);
  }
  for (Job& job : jobs) {
    job.thread.join();
  }
}

void StationNotifier::Report(const OptionalText& address) {
  if (address) {
    Start(Kind::kReport, *address);
  }
}

void StationNotifier::Rate(const OptionalText& url) {
  if (url) {
    Start(Kind::kRating, *url);
  }
}

void StationNotifier::Start(Kind kind, std::string address) {
  std::lock_guard lock(mutex_);
  ReapFinished();
  Job& job = jobs_.emplace_back();
  try {
    job.thread = std::thread([this, &job, kind, address = std::move(address)] {
      try {
        const std::string identity = directory_.Identity(client_);
        if (kind == Kind::kReport) {
          directory_.Report(client_, address, identity);
        } else {
          directory_.Rate(client_, address, identity);
        }
      } catch (...) {
        // Out of memory: the notice is lost, silently, like any other failure of it.
      }
      {
        std::lock_guard done_lock(mutex_);
        job.done = true;
      }
      job_ended_.notify_all();
    });
  } catch (const std::system_error&) {
    jobs_.pop_back();  // no thread: the notice is dropped, as a failed send would be
  }
}

void StationNotifier::ReapFinished() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->done) {
      it->thread.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

bool StationNotifier::WaitIdle(std::chrono::milliseconds timeout) {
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

std::size_t StationNotifier::Running() const {
  std::lock_guard lock(mutex_);
  std::size_t running = 0;
  for (const Job& job : jobs_) {
    running += job.done ? 0 : 1;
  }
  return running;
}

}  // namespace kestrune
