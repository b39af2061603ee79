/*
 * Obtains the directory identity and shares it between threads. The mutex guards the state but is
 * released while a request runs; fetching_ marks that request, and the started_ and completed_
 * counts tell waiting callers when it has ended. A non-empty answer is kept for later calls.
 */
#include "directory/identity_store.h"

#include "directory/device_info.h"
#include "directory/directory_requests.h"

namespace kestrune {

IdentityStore::Fetch IdentityStore::FetchFrom(const DirectoryClient& client) {
  return [&client] { return RequestIdentity(client, ReadDeviceInfo()); };
}

IdentityStore::IdentityStore(const DirectoryClient& client) : IdentityStore(FetchFrom(client)) {}

IdentityStore::IdentityStore(Fetch fetch) : fetch_(std::move(fetch)) {}

void IdentityStore::Seed(const AppSettings& settings) {
  const OptionalText& held = settings.Identity();
  if (!held || held->empty()) {
    return;
  }
  // A held identity is never replaced here, so one already obtained wins over the settings' copy.
  std::lock_guard lock(mutex_);
  if (identity_.empty()) {
    identity_ = *held;
  }
}

std::string IdentityStore::Get(const Fetch& fetch) {
  std::unique_lock lock(mutex_);
  if (!identity_.empty()) {
    return identity_;
  }
  if (fetching_) {
    // Share the request under way rather than asking again.
    const std::uint64_t awaited = started_;
    // Comparing counts instead of testing fetching_ lets a waiter leave even if another request
    // starts before it wakes: awaiting request 1, it goes on once completed_ is 1, though started_
    // may be 2.
    finished_.wait(lock, [&] { return completed_ >= awaited; });
    return identity_.empty() ? last_outcome_ : identity_;
  }
  fetching_ = true;
  ++started_;
  // Unlocked for the request, so Held() and Seed() need not wait for the network.
  lock.unlock();

  std::string obtained;
  try {
    DirectoryResult<std::string> result = fetch();
    if (result) {
      obtained = std::move(*result.value);
    }
  } catch (...) {
    obtained.clear();  // a failing fetch is a failed request; waiters must still be released
  }

  lock.lock();
  if (!obtained.empty()) {
    identity_ = obtained;
  }
  last_outcome_ = obtained;
  fetching_ = false;
  ++completed_;
  lock.unlock();
  finished_.notify_all();
  return obtained;
}

std::string IdentityStore::Held() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

void IdentityStore::CopyTo(AppSettings& settings) const {
  const std::string held = Held();
  if (!held.empty()) {
    settings.SetIdentity(held);
  }
}

IdentityGetter IdentityStore::SettingsGetter(Fetch fetch) {
  return [this, fetch = std::move(fetch)](AppSettings& settings) -> std::optional<std::string> {
    // Seeding first lets an identity already in the settings answer Get() without a request.
    Seed(settings);
    const std::string identity = Get(fetch);
    if (identity.empty()) {
      return std::nullopt;
    }
    settings.SetIdentity(identity);
    return identity;
  };
}

std::uint64_t IdentityStore::RequestCount() const {
  std::lock_guard lock(mutex_);
  return started_;
}

}  // namespace kestrune
