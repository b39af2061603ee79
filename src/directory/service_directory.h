#pragma once

#include "directory/identity_store.h"
#include "directory/station_directory.h"

namespace kestrune {

// The station directory service the program was designed for: PHP scripts under
// kDirectoryBasePath on the host of the client a request goes through, every request carrying
// the application identity from `identity`. Its wire format is the one directory_requests.h
// writes; this class only puts those requests behind StationDirectory. It offers no hot picks.
//
// Any thread; `identity` must outlive this object.
class ServiceDirectory final : public StationDirectory {
 public:
  explicit ServiceDirectory(IdentityStore& identity) : identity_(identity) {}

  std::string AboutLine(const DirectoryClient& via) override;
  std::optional<std::string> HeldAboutLine() const override;
  std::string AboutLinePlaceholder() const override;
  bool PublishesNews() const override { return true; }
  int FirstStartFavorites() const override { return 0; }
  bool ListsShoutcast() const override { return true; }
  std::optional<DirectoryErrorBox> RefreshErrorBox(int error,
                                                   const std::string& identity) const override;

 private:
  std::string Identity(const DirectoryClient& via) override;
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

  IdentityStore& identity_;
};

}  // namespace kestrune
