#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "directory/directory_requests.h"
#include "model/app_settings.h"
#include "model/settings_store.h"

namespace kestrune {

// The application identity, shared by every thread that talks to the directory.
//
// AppSettings belongs to the UI thread and has no lock, yet the identity is needed by the refresh
// worker, the report and rating threads and the UI thread alike, and a worker may be the one that
// obtains it. So the identity lives here, under a mutex, and only the UI thread moves it between
// here and AppSettings:
//   - at start-up, after the settings were loaded, the UI thread seeds the store: Seed(settings);
//   - any thread calls Get(), which returns the held identity or asks the directory for one;
//   - the UI thread copies a newly obtained identity back with CopyTo(settings) (on
//     UM_REFRESH_DONE, for instance) and, at exit, saves through SettingsGetter(), which does the
//     same inside the save.
// No worker ever writes AppSettings, and a text handed out is a copy, so replacing the identity
// never frees a text that another thread still reads.
//
// At most one identity request runs at a time: a caller that arrives while one is under way
// waits for it and gets its outcome, success or failure, instead of asking again. A failure is
// not remembered; the next caller after it asks again. Every request is bounded by the client's
// time-outs, and DirectoryClient::Cancel() ends a waiting Get() quickly.
//
// At close the shared client is cancelled first and the save asks through a client of its own
// with short time-outs (SettingsGetter(fetch)), so the save waits a few seconds at most.
class IdentityStore {
 public:
  // Produces the outcome of one identity request; the value may be empty.
  using Fetch = std::function<DirectoryResult<std::string>()>;

  // Asks `client` (which must outlive the store) with this device's information.
  explicit IdentityStore(const DirectoryClient& client);
  explicit IdentityStore(Fetch fetch);

  // An identity request to `client` (which must outlive the fetch) with this device's
  // information.
  static Fetch FetchFrom(const DirectoryClient& client);

  IdentityStore(const IdentityStore&) = delete;
  IdentityStore& operator=(const IdentityStore&) = delete;

  // UI thread: takes the identity held in the settings, when the store holds none yet.
  void Seed(const AppSettings& settings);

  // Any thread. The held identity when there is one; otherwise the outcome of an identity
  // request (an empty text when it failed or gave nothing).
  std::string Get() { return Get(fetch_); }
  // Same, with `fetch` making the request when one has to be made here.
  std::string Get(const Fetch& fetch);

  // Any thread. The identity held now, without asking; empty when none.
  std::string Held() const;

  // UI thread: stores the held identity in the settings; nothing changes when none is held.
  void CopyTo(AppSettings& settings) const;

  // For SaveSettings, which runs on the UI thread: Get(), copied into the settings; none when
  // no identity could be had. The second form asks through `fetch`; the store must outlive the
  // getter.
  IdentityGetter SettingsGetter() { return SettingsGetter(fetch_); }
  IdentityGetter SettingsGetter(Fetch fetch);

  // How many identity requests were made, for tests and diagnostics.
  std::uint64_t RequestCount() const;

 private:
  const Fetch fetch_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::string identity_;         // guarded by mutex_; empty means none
  bool fetching_ = false;        // guarded by mutex_
  std::uint64_t started_ = 0;    // guarded by mutex_; requests begun
  std::uint64_t completed_ = 0;  // guarded by mutex_; requests ended
  std::string last_outcome_;     // guarded by mutex_; what the last request gave
};

}  // namespace kestrune
