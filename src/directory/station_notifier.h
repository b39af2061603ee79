#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "directory/directory_client.h"
#include "directory/identity_store.h"
#include "directory/station_directory.h"
#include "model/station_record.h"
#include "platform/tracked_threads.h"

namespace kestrune {

// Sends station reports and ratings on short threads of their own, so playing or adding a
// station never waits for the directory. Each thread gets its own copy of the address; failures
// stay silent.
//
// The threads are tracked rather than detached: the destructor joins every one still running, so
// none outlives the client and the identity store it uses. The join cannot hang: every request is
// bounded by the client's time-outs, and at shutdown the owner calls DirectoryClient::Cancel()
// first, which ends them within about a second.
//
// Report() and Rate() belong to the UI thread; the rest may be called from any thread. The client
// and the store must outlive this object.
class StationNotifier {
 public:
  // The directory service on `client`'s host, with identities from `identity`.
  StationNotifier(const DirectoryClient& client, IdentityStore& identity);
  // Any directory, its requests through `client`; `directory` must outlive this object.
  StationNotifier(StationDirectory& directory, const DirectoryClient& client);

  StationNotifier(const StationNotifier&) = delete;
  StationNotifier& operator=(const StationNotifier&) = delete;

  // Reports a station the user added by its address, exactly as typed (trimmed). Nothing is
  // sent for an absent address.
  void Report(const OptionalText& address);

  // Tells the directory that the station at `url` (the record's address), with the directory's
  // id `uuid` when it has one, is being played. Nothing is sent without an address.
  void Rate(const OptionalText& url, const OptionalText& uuid = std::nullopt);

  // Waits up to `timeout` for every thread started so far; true when none is left running.
  bool WaitIdle(std::chrono::milliseconds timeout) { return threads_.WaitIdle(timeout); }

  std::size_t Running() const { return threads_.Running(); }

 private:
  enum class Kind { kReport, kRating };

  void Start(Kind kind, std::string address, std::string uuid = {});

  std::unique_ptr<StationDirectory> own_directory_;  // set when built for the service only
  StationDirectory& directory_;
  const DirectoryClient& client_;
  TrackedThreads threads_;  // last: joined before the rest goes
};

}  // namespace kestrune
