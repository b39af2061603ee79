#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "directory/community_answers.h"
#include "directory/community_servers.h"
#include "directory/station_directory.h"

namespace kestrune {

// The open community directory (the radio-browser.info API) over HTTPS: GET requests of its XML
// answers, with the user agent "Kestrune/<version>", certificates verified against the system's
// store (SSL_CERT_FILE / SSL_CERT_DIR honoured), the time-outs and cancellation of the client a
// request goes through, and the next server tried when one does not answer.
//
// A lookup whose answer cannot be read leaves that favorite as it is and lets the refresh go on;
// only a directory out of reach ends it.
//
// It issues no identity, has no news, and takes new stations only through its own web form, so
// a report sends nothing; a rating counts a click for the station. A station that came from it
// is looked up and counted by the directory's own id of it (the address it plays from is often
// not the one it was listed with); any other by its address.
//
// Any thread; the servers are shared under their own lock.
class CommunityDirectory final : public StationDirectory {
 public:
  explicit CommunityDirectory(std::unique_ptr<CommunityServers> servers);

  std::string AboutLine(const DirectoryClient& via) override;
  std::optional<std::string> HeldAboutLine() const override;
  std::string AboutLinePlaceholder() const override;
  bool PublishesNews() const override { return false; }
  // Its users' favorites are its own stations, not the test bed's.
  int FirstStartFavorites() const override { return 4; }
  bool ListsShoutcast() const override { return false; }
  std::optional<DirectoryErrorBox> RefreshErrorBox(int, const std::string&) const override {
    return std::nullopt;
  }

  // The "User-Agent" every request carries.
  static std::string UserAgent();

 private:
  // It issues no identity: none of these asks calls.Identity(), so no errand of it asks for one.
  DirectoryResult<std::optional<StationUpdate>> LookUp(DirectoryCalls& calls,
                                                       const StationKey& station) override;
  DirectoryResult<GenreList> Genres(DirectoryCalls& calls) override;
  DirectoryResult<NewsList> News(DirectoryCalls& calls) override;
  DirectoryResult<PageListing> Search(DirectoryCalls& calls, const SearchQuery& query,
                                      StationList& results) override;
  DirectoryResult<PageListing> HotPicks(DirectoryCalls& calls, int limit,
                                        StationList& results) override;
  void Report(DirectoryCalls& calls, std::string_view address) override;
  void Rate(DirectoryCalls& calls, const StationKey& station) override;

  // The answer to `path` from the first server that gives one; the failed ones are skipped from
  // then on. A value whenever the error is 0.
  DirectoryResult<std::string> Get(const DirectoryClient& via, const std::string& path);
  // The directory's entries for `station`: by its id when it has one, else by its address (an
  // address may be listed several times; see PreferredCommunityStation). No value when the
  // answer did not come or was not XML.
  DirectoryResult<std::vector<CommunityStation>> Find(const DirectoryClient& via,
                                                      const StationKey& station);
  // Adds the stations of the answer to `path` that the player can play, `keep` at most, each
  // address once (the first, most voted, entry of an address listed twice); `listed` counts every
  // station of the answer.
  DirectoryResult<PageListing> AddStations(const DirectoryClient& via, const std::string& path,
                                           int keep, StationList& results);

  const std::unique_ptr<CommunityServers> servers_;
};

}  // namespace kestrune
