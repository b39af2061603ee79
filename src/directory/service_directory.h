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

  std::string Identity(const DirectoryClient& via) override;
  DirectoryResult<std::optional<StationUpdate>> LookUp(const DirectoryClient& via,
                                                       const StationKey& station,
                                                       std::string_view identity) override;
  DirectoryResult<GenreList> Genres(const DirectoryClient& via, std::string_view identity) override;
  DirectoryResult<NewsList> News(const DirectoryClient& via, std::string_view identity) override;
  DirectoryResult<PageListing> Search(const DirectoryClient& via, const SearchQuery& query,
                                      std::string_view identity, StationList& results) override;
  DirectoryResult<PageListing> HotPicks(const DirectoryClient& via, std::string_view identity,
                                        int limit, StationList& results) override;
  void Report(const DirectoryClient& via, std::string_view address,
              std::string_view identity) override;
  void Rate(const DirectoryClient& via, const StationKey& station,
            std::string_view identity) override;
  std::string AboutLine(const DirectoryClient& via) override;
  std::optional<std::string> HeldAboutLine() const override;
  std::string AboutLinePlaceholder() const override;
  bool PublishesNews() const override { return true; }
  int FirstStartFavorites() const override { return 0; }
  bool ListsShoutcast() const override { return true; }
  std::optional<DirectoryErrorBox> RefreshErrorBox(int error,
                                                   const std::string& identity) const override;

 private:
  IdentityStore& identity_;
};

}  // namespace kestrune
