#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "directory/directory_client.h"
#include "directory/genre_list.h"
#include "directory/identity_store.h"
#include "directory/news_list.h"
#include "directory/station_directory.h"
#include "directory/station_update.h"
#include "model/app_settings.h"
#include "platform/message_target.h"
#include "platform/worker_thread.h"

namespace kestrune {

// One favorite as the refresh worker saw it when it started: its place, its address and the
// directory's id of it, if any.
struct FavoriteSnapshot {
  std::uint32_t index = 0;
  OptionalText url;
  OptionalText uuid;
};

struct StationRefresh {
  FavoriteSnapshot favorite;
  StationUpdate update;
};

// A directory request of the run that failed: what the directory error box needs.
struct RefreshFailure {
  int error = http_error::kOk;
  std::string identity;  // the identity the failed request carried
};

// Everything one run found out. Travels to the UI thread as the payload of UM_REFRESH_DONE.
struct RefreshResult {
  std::vector<StationRefresh> stations;   // the lookups that worked, in favorites order
  std::optional<RefreshFailure> failure;  // the first failure; the run stopped there
  std::optional<GenreList> genres;        // when this run loaded them
  std::optional<NewsList> news;           // when this run loaded them (only after the genres)
  // A first start's favorites, taken from the directory's picks (first-start runs only).
  std::vector<StationFields> first_favorites;
};

// Takes the addresses and ids of the favorites, in order. UI thread.
std::vector<FavoriteSnapshot> SnapshotFavorites(const StationList& favorites);

// Where each answered lookup goes as it arrives, instead of into RefreshResult::stations.
using AnsweredLookup = std::function<void(StationRefresh)>;

// Looks up each favorite in order with the identity and stops at the first failure. A run that
// gets past its lookups while `lists_pending` is set clears it and loads the genres and, only when
// that worked, the news: once per run of the program. Any thread.
RefreshResult RunRefresh(const DirectoryClient& client, IdentityStore& identity,
                         const std::vector<FavoriteSnapshot>& favorites,
                         std::atomic<bool>& lists_pending, const AnsweredLookup& answered = {});
// The same with any directory through `via`. A favorite the directory does not know is left out
// of the result, so it stays as it is.
// With `first_picks` above 0 it first asks for that many of the directory's picks, to become the
// favorites of a first start; when that fails there are none, and nothing is reported.
RefreshResult RunRefresh(StationDirectory& directory, const DirectoryClient& via,
                         const std::vector<FavoriteSnapshot>& favorites,
                         std::atomic<bool>& lists_pending, int first_picks = 0,
                         const AnsweredLookup& answered = {});

// UI thread: applies each update to the favorite that still has the address it was looked up
// by: the one at the same place when it still has it, else the first with that address (found
// through the list's index, so a whole run applies in linear time even after favorites moved). A
// favorite deleted meanwhile is skipped. Returns how many favorites were updated.
std::size_t ApplyStationRefreshes(StationList& favorites,
                                  const std::vector<StationRefresh>& refreshes);
std::size_t ApplyRefreshResult(StationList& favorites, const RefreshResult& result);

// The main window's refresh worker, without the window: a thread that runs RunRefresh on a
// snapshot of the favorites and, as its last act, posts UM_REFRESH_DONE (wparam 0, lparam 0)
// with the RefreshResult as payload to the target. It never touches the favorites or the
// settings.
//
// Each answered lookup is kept for the UI thread as it arrives, with a UM_REFRESH_ANSWERED to
// say so; the UI thread takes them (TakeAnswered) and applies them at once, and before the save
// at close, so a close in the middle of a long refresh keeps what was already found out. What was
// not taken when the run ends travels in RefreshResult::stations.
//
// On UM_REFRESH_DONE the UI thread:
//   1. calls Finish(), which joins the ended thread (the search commands may be enabled again);
//   2. takes the RefreshResult (message.PayloadAs<RefreshResult>()) and, when `failure` is set,
//      shows the directory's RefreshErrorBox(failure->error, failure->identity), if it has one
//      (the service's is DirectoryErrorBoxFor);
//   3. applies the result's station refreshes (ApplyRefreshResult) and adds `first_favorites`,
//      through whatever keeps the favorites' views in step;
//   4. keeps `genres` and `news` when present, and copies a newly obtained identity into the
//      settings with IdentityStore::CopyTo.
//
// Genres and news are loaded once per run of the program: by the first run that gets past its
// lookups. Start/Finish/StartQueued/IsRunning belong to the UI thread. The client, the store (or
// the directory) and the target must outlive this object; the destructor joins a run still going
// (bounded by the client's time-outs, quick after DirectoryClient::Cancel()).
class RefreshWorker {
 public:
  // The directory service on `client`'s host, with identities from `identity`.
  RefreshWorker(const DirectoryClient& client, IdentityStore& identity, MessageTarget& target);
  // Any directory, its requests through `client`; `directory` must outlive this object.
  RefreshWorker(StationDirectory& directory, const DirectoryClient& client, MessageTarget& target);

  // Starts a run on a snapshot of `favorites`. While an earlier run has not been finished, a
  // second run is queued instead (several requests make one run), so a station added meanwhile
  // is still looked up; StartQueued() starts it. False only when no thread could be made.
  bool Start(const StationList& favorites);

  // A run is under way, or queued behind one.
  bool IsRunning() const { return thread_.Started() || queued_; }
  bool Queued() const { return queued_; }

  // Joins the thread once it has posted UM_REFRESH_DONE.
  void Finish() { thread_.Join(); }

  // After Finish(): starts the queued run, if any, on the favorites as they are now. False when
  // none was queued or no thread could be made.
  bool StartQueued(const StationList& favorites);

  // The next run first asks for this many picks to be the favorites of a first start.
  void TakeFirstPicks(int count) { first_picks_.store(count, std::memory_order_release); }

  // Whether the genres and the news are still to be loaded.
  bool ListsPending() const { return lists_pending_.load(std::memory_order_acquire); }

  // The lookups answered since the last call, in the order they arrived. Any thread.
  std::vector<StationRefresh> TakeAnswered();

 private:
  void KeepAnswered(StationRefresh refresh);

  std::unique_ptr<StationDirectory> own_directory_;  // set when built for the service only
  StationDirectory& directory_;
  const DirectoryClient& client_;
  MessageTarget& target_;
  std::mutex answered_mutex_;
  std::vector<StationRefresh> answered_;  // guarded by answered_mutex_
  // Cleared by the run that loads the genres and the news; read by every later run.
  std::atomic<bool> lists_pending_{true};
  std::atomic<int> first_picks_{0};  // taken by the next run
  bool queued_ = false;              // UI thread only
  WorkerThread thread_;              // last member: joined before the others go
};

}  // namespace kestrune
