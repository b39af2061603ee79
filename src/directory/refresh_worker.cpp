#include "directory/refresh_worker.h"

#include "directory/directory_requests.h"
#include "directory/service_directory.h"

namespace kestrune {

std::vector<FavoriteSnapshot> SnapshotFavorites(const StationList& favorites) {
  std::vector<FavoriteSnapshot> snapshot;
  snapshot.reserve(favorites.Count());
  for (std::uint32_t i = 0; i < favorites.Count(); ++i) {
    snapshot.push_back(FavoriteSnapshot{i, favorites.At(i)->url()});
  }
  return snapshot;
}

RefreshResult RunRefresh(const DirectoryClient& client, IdentityStore& identity,
                         const std::vector<FavoriteSnapshot>& favorites,
                         std::atomic<bool>& lists_pending) {
  ServiceDirectory directory(identity);
  return RunRefresh(directory, client, favorites, lists_pending);
}

RefreshResult RunRefresh(StationDirectory& directory, const DirectoryClient& via,
                         const std::vector<FavoriteSnapshot>& favorites,
                         std::atomic<bool>& lists_pending, int first_picks) {
  RefreshResult result;
  if (first_picks > 0) {
    StationList picks;
    if (directory.HotPicks(via, directory.Identity(via), first_picks, picks)) {
      for (std::uint32_t i = 0; i < picks.Count(); ++i) {
        result.first_favorites.push_back(picks.At(i)->fields());
      }
    }
  }
  for (const FavoriteSnapshot& favorite : favorites) {
    const std::string id = directory.Identity(via);
    DirectoryResult<std::optional<StationUpdate>> update =
        directory.LookUp(via, favorite.url.value_or(std::string()), id);
    if (!update) {
      result.failure = RefreshFailure{update.error, id};
      return result;
    }
    if (*update.value) {
      result.stations.push_back(StationRefresh{favorite, std::move(**update.value)});
    }
  }
  if (!lists_pending.exchange(false, std::memory_order_acq_rel)) {
    return result;
  }
  const std::string id = directory.Identity(via);
  DirectoryResult<GenreList> genres = directory.Genres(via, id);
  if (!genres) {
    result.failure = RefreshFailure{genres.error, id};
    return result;
  }
  result.genres = std::move(genres.value);
  DirectoryResult<NewsList> news = directory.News(via, id);
  if (!news) {
    result.failure = RefreshFailure{news.error, id};
    return result;
  }
  result.news = std::move(news.value);
  return result;
}

std::size_t ApplyRefreshResult(StationList& favorites, const RefreshResult& result) {
  std::size_t applied = 0;
  for (const StationRefresh& refresh : result.stations) {
    StationRecord* record = favorites.At(refresh.favorite.index);
    if (record == nullptr || record->url() != refresh.favorite.url) {
      record = nullptr;
      if (refresh.favorite.url) {
        for (std::uint32_t i = 0; i < favorites.Count(); ++i) {
          if (favorites.At(i)->url() == refresh.favorite.url) {
            record = favorites.At(i);
            break;
          }
        }
      }
    }
    if (record != nullptr) {
      ApplyStationUpdate(*record, refresh.update);
      ++applied;
    }
  }
  return applied;
}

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
  return thread_.Start([this, snapshot = SnapshotFavorites(favorites)] {
    target_.Post(MakeMessage(UM_REFRESH_DONE, 0, 0,
                             RunRefresh(directory_, client_, snapshot, lists_pending_,
                                        first_picks_.exchange(0, std::memory_order_acq_rel))));
    return 0;
  });
}

bool RefreshWorker::StartQueued(const StationList& favorites) {
  if (!queued_ || thread_.Started()) {
    return false;
  }
  return Start(favorites);
}

}  // namespace kestrune
