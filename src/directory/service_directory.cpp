#include "directory/service_directory.h"

namespace kestrune {
namespace {

constexpr std::string_view kIdentityPrefix = "KSID=";

}  // namespace

// The store's own way of asking, so that all requests for it go one way and at most one runs.
std::string ServiceDirectory::Identity(const DirectoryClient&) {
  return identity_.Get();
}

DirectoryResult<std::optional<StationUpdate>> ServiceDirectory::LookUp(const DirectoryClient& via,
                                                                       const StationKey& station,
                                                                       std::string_view identity) {
  // Every favorite is expected to be known here, by its address: an unknown one fails the
  // refresh.
  DirectoryResult<StationUpdate> update = RequestStationUpdate(via, station.url, identity);
  DirectoryResult<std::optional<StationUpdate>> result;
  result.error = update.error;
  if (update) {
    result.value.emplace(std::move(update.value));
  }
  return result;
}

DirectoryResult<GenreList> ServiceDirectory::Genres(const DirectoryClient& via,
                                                    std::string_view identity) {
  return GetGenres(via, identity);
}

DirectoryResult<NewsList> ServiceDirectory::News(const DirectoryClient& via,
                                                 std::string_view identity) {
  return GetNews(via, identity);
}

DirectoryResult<PageListing> ServiceDirectory::Search(const DirectoryClient& via,
                                                      const SearchQuery& query,
                                                      std::string_view identity,
                                                      StationList& results) {
  return kestrune::Search(via, query, identity, results);
}

DirectoryResult<PageListing> ServiceDirectory::HotPicks(const DirectoryClient&, std::string_view,
                                                        int, StationList&) {
  return {};
}

void ServiceDirectory::Report(const DirectoryClient& via, std::string_view address,
                              std::string_view identity) {
  SendStationReport(via, address, identity);
}

void ServiceDirectory::Rate(const DirectoryClient& via, const StationKey& station,
                            std::string_view identity) {
  SendStationRating(via, station.url, identity);
}

std::string ServiceDirectory::AboutLine(const DirectoryClient& via) {
  return AboutLinePlaceholder() + Identity(via);
}

std::optional<std::string> ServiceDirectory::HeldAboutLine() const {
  const std::string held = identity_.Held();
  if (held.empty()) {
    return std::nullopt;
  }
  return AboutLinePlaceholder() + held;
}

std::string ServiceDirectory::AboutLinePlaceholder() const {
  return std::string(kIdentityPrefix);
}

std::optional<DirectoryErrorBox> ServiceDirectory::RefreshErrorBox(
    int error, const std::string& identity) const {
  return ShowDirectoryError(error, OptionalText(identity));
}

}  // namespace kestrune
