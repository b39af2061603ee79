/*
 * Runs the favorites' lookups, then the genres and the news, on a worker thread and brings the
 * findings back to the UI thread. Start copies the favorites into a snapshot, RunRefresh works on
 * that copy, and KeepAnswered collects answers under a mutex until TakeAnswered fetches them. The
 * closing UM_REFRESH_DONE carries the answers not yet taken. ApplyStationRefreshes matches each
 * answer to the live list by address, since favorites may have moved meanwhile.
 */
#include "directory/refresh_worker.h"

#include <utility>

#include "directory/directory_calls.h"
#include "directory/directory_requests.h"
#include "directory/service_directory.h"

namespace kestrune {
namespace {

std::string CarriedIdentity(const DirectoryCalls& calls) {
  return calls.CarriedIdentity().value_or(std::string());
}

}  // namespace

std::vector<FavoriteSnapshot> SnapshotFavorites(const StationList& favorites) {
  std::vector<FavoriteSnapshot> snapshot;
  snapshot.reserve(favorites.Count());
  for (std::uint32_t i = 0; i < favorites.Count(); ++i) {
    snapshot.push_back(FavoriteSnapshot{i, favorites.At(i)->url(), favorites.At(i)->uuid()});
  }
  return snapshot;
}

RefreshResult RunRefresh(const DirectoryClient& client, IdentityStore& identity,
                         const std::vector<FavoriteSnapshot>& favorites,
                         std::atomic<bool>& lists_pending, const AnsweredLookup& answered) {
  ServiceDirectory directory(identity);
  return RunRefresh(directory, client, favorites, lists_pending, 0, answered);
}

RefreshResult RunRefresh(StationDirectory& directory, const DirectoryClient& via,
                         const std::vector<FavoriteSnapshot>& favorites,
                         std::atomic<bool>& lists_pending, int first_picks,
                         const AnsweredLookup& answered) {
  RefreshResult result;
  if (first_picks > 0) {
    StationList picks;
    // Picks are optional: a failure leaves first_favorites empty and the run goes on with the
    // lookups.
    if (DirectoryCalls(directory, via).HotPicks(first_picks, picks)) {
      for (std::uint32_t i = 0; i < picks.Count(); ++i) {
        result.first_favorites.push_back(picks.At(i)->fields());
      }
    }
  }
  for (const FavoriteSnapshot& favorite : favorites) {
    // Each lookup is an errand of its own: after a failed identity request the next lookup asks
    // again.
    DirectoryCalls lookup(directory, via);
    const std::string url = favorite.url.value_or(std::string());
    const std::string uuid = favorite.uuid.value_or(std::string());
    DirectoryResult<std::optional<StationUpdate>> update = lookup.LookUp(StationKey{url, uuid});
    // Two different misses: no outer value means the request failed and ends the run, while an
    // empty inner one means the directory does not know the station and the loop goes on.
    if (!update) {
      result.failure = RefreshFailure{update.error, CarriedIdentity(lookup)};
      return result;
    }
    if (!*update.value) {
      continue;
    }
    StationRefresh refresh{favorite, std::move(**update.value)};
    if (answered) {
      answered(std::move(refresh));
    } else {
      result.stations.push_back(std::move(refresh));
    }
  }
  // The exchange tests and claims the lists in one step, so two runs cannot both load them. A run
  // stopped by a failed lookup has returned before this and leaves the flag set for a later run.
  if (!lists_pending.exchange(false, std::memory_order_acq_rel)) {
    return result;
  }
  // The genres and the news carry one identity.
  DirectoryCalls lists(directory, via);
  DirectoryResult<GenreList> genres = lists.Genres();
  if (!genres) {
    result.failure = RefreshFailure{genres.error, CarriedIdentity(lists)};
    return result;
  }
  result.genres = std::move(genres.value);
  DirectoryResult<NewsList> news = lists.News();
  if (!news) {
    result.failure = RefreshFailure{news.error, CarriedIdentity(lists)};
    return result;
  }
  result.news = std::move(news.value);
  return result;
}

std::size_t ApplyStationRefreshes(StationList& favorites,
                                  const std::vector<StationRefresh>& refreshes) {
  std::size_t applied = 0;
  for (const StationRefresh& refresh : refreshes) {
    const OptionalText& url = refresh.favorite.url;
    StationRecord* record = favorites.At(refresh.favorite.index);
    // With A, B and C looked up and A then deleted, B's refresh finds C at index 1, so the search
    // by address yields B at 0.
    if (record == nullptr || record->url() != url) {
      const std::optional<std::uint32_t> moved =
          url ? favorites.FindHeld(*url) : std::optional<std::uint32_t>();
      // The index ignores letter case; the favorite must still have the very address.
      record = moved && favorites.At(*moved)->url() == url ? favorites.At(*moved) : nullptr;
    }
    if (record != nullptr) {
      ApplyStationUpdate(*record, refresh.update);
      ++applied;
    }
  }
  return applied;
}

std::size_t ApplyRefreshResult(StationList& favorites, const RefreshResult& result) {
  return ApplyStationRefreshes(favorites, result.stations);
}

// own_directory_ is declared before directory_, so the object exists when the reference is bound
// to it.
RefreshWorker::RefreshWorker(const DirectoryClient& client, IdentityStore& identity,
                             MessageTarget& target)
    : own_directory_(std::make_unique<ServiceDirectory>(identity)),
      directory_(*own_directory_),
      client_(client),
      target_(target) {}

RefreshWorker::RefreshWorker(StationDirectory& directory, const DirectoryClient& client,
                             MessageTarget& target)
    : directory_(directory), client_(client), target_(target) {}

bool RefreshWorker::Start(const StationList& favorites) {
  if (thread_.Started()) {
    queued_ = true;
    return true;
  }
  queued_ = false;
  // The snapshot is taken on the calling thread, before the new one runs, so the worker never
  // reads the live list.
  return thread_.Start([this, snapshot = SnapshotFavorites(favorites)] {
    // Swapping the pick count for 0 makes it serve one run only.
    RefreshResult result =
        RunRefresh(directory_, client_, snapshot, lists_pending_,
                   first_picks_.exchange(0, std::memory_order_acq_rel),
                   [this](StationRefresh refresh) { KeepAnswered(std::move(refresh)); });
    // With the callback set, RunRefresh leaves stations empty; this fills it with the answers the
    // UI thread has not taken.
    result.stations = TakeAnswered();
    target_.Post(MakeMessage(UM_REFRESH_DONE, 0, 0, std::move(result)));
    return 0;
  });
}

void RefreshWorker::KeepAnswered(StationRefresh refresh) {
  bool first = false;
  {
    const std::lock_guard lock(answered_mutex_);
    // Only an answer that finds the list empty posts a message: three arriving before TakeAnswered
    // cause one, and the first after it posts again.
    first = answered_.empty();
    answered_.push_back(std::move(refresh));
  }
  if (first) {
    target_.Post(Message{UM_REFRESH_ANSWERED, 0, 0, nullptr});
  }
}

std::vector<StationRefresh> RefreshWorker::TakeAnswered() {
  const std::lock_guard lock(answered_mutex_);
  return std::exchange(answered_, {});
}

bool RefreshWorker::StartQueued(const StationList& favorites) {
  if (!queued_ || thread_.Started()) {
    return false;
  }
  return Start(favorites);
}

}  // namespace kestrune
