#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "directory/directory_client.h"
#include "directory/directory_requests.h"
#include "directory/directory_result.h"
#include "directory/genre_list.h"
#include "directory/news_list.h"
#include "directory/station_directory.h"
#include "directory/station_update.h"
#include "model/station_list.h"

namespace kestrune {

// The calls of one errand to a station directory (a refresh's lookup, a screen's page of
// results, a rating), all through `via` and all carrying one identity. The identity is asked of
// the directory the first time a request wants it (each of the service's does, the community
// directory's never) and kept for the rest of the errand, whatever came of it: an errand whose
// identity request failed does not ask again, while the next errand does, since the identity
// store keeps no failure.
//
// The thread of one errand; `directory` and `via` must outlive the object.
class DirectoryCalls {
 public:
  DirectoryCalls(StationDirectory& directory, const DirectoryClient& via)
      : directory_(directory), via_(via) {}

  DirectoryCalls(const DirectoryCalls&) = delete;
  DirectoryCalls& operator=(const DirectoryCalls&) = delete;

  // The directory's details of `station`. A value of none: the directory answered but does not
  // know the station, which is left as it is.
  DirectoryResult<std::optional<StationUpdate>> LookUp(const StationKey& station) {
    return directory_.LookUp(*this, station);
  }

  DirectoryResult<GenreList> Genres() { return directory_.Genres(*this); }
  DirectoryResult<NewsList> News() { return directory_.News(*this); }

  // Adds the stations of the requested page (pages of 20) to `results`, which the caller
  // emptied; left as it was on failure.
  DirectoryResult<PageListing> Search(const SearchQuery& query, StationList& results) {
    return directory_.Search(*this, query, results);
  }

  // The picks offered on the hot-picks screen, added to `results`; `limit` at most. A directory
  // without picks fails.
  DirectoryResult<PageListing> HotPicks(int limit, StationList& results) {
    return directory_.HotPicks(*this, limit, results);
  }

  // A station the user added by its address, and a station that starts playing. Answers are not
  // read and failures stay silent.
  void Report(std::string_view address) { directory_.Report(*this, address); }
  void Rate(const StationKey& station) { directory_.Rate(*this, station); }

  // For the directory's requests: the client they go through, and the errand's identity (asked
  // for on the first call only).
  const DirectoryClient& via() const { return via_; }
  const std::string& Identity();

  // The identity the requests so far carried; none when none of them wanted one.
  const std::optional<std::string>& CarriedIdentity() const { return identity_; }

 private:
  StationDirectory& directory_;
  const DirectoryClient& via_;
  std::optional<std::string> identity_;  // none until asked for
};

}  // namespace kestrune
