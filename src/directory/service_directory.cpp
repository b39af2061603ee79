#include "directory/service_directory.h"

#include "directory/directory_calls.h"

namespace kestrune {
namespace {

constexpr std::string_view kIdentityPrefix = "KSID=";

}  // namespace

// The store's own way of asking, so that all requests for it go one way and at most one runs.
std::string ServiceDirectory::Identity(const DirectoryClient&) {
  return identity_.Get();
}

DirectoryResult<std::optional<StationUpdate>> ServiceDirectory::LookUp(DirectoryCalls& calls,
                                                                       const StationKey& station) {
  // Every favorite is expected to be known here, by its address: an unknown one fails the
  // refresh.
  DirectoryResult<StationUpdate> update =
      RequestStationUpdate(calls.via(), station.url, calls.Identity());
  DirectoryResult<std::optional<StationUpdate>> result;
  result.error = update.error;
  if (update) {
    result.value.emplace(std::move(update.value));
  }
  return result;
}

DirectoryResult<GenreList> ServiceDirectory::Genres(DirectoryCalls& calls) {
  return GetGenres(calls.via(), calls.Identity());
}

DirectoryResult<NewsList> ServiceDirectory::News(DirectoryCalls& calls) {
  return GetNews(calls.via(), calls.Identity());
}

DirectoryResult<PageListing> ServiceDirectory::Search(DirectoryCalls& calls,
                                                      const SearchQuery& query,
                                                      StationList& results) {
  return kestrune::Search(calls.via(), query, calls.Identity(), results);
}

DirectoryResult<PageListing> ServiceDirectory::HotPicks(DirectoryCalls& calls, int, StationList&) {
  // No picks to ask for; the identity is still obtained on the way, as for every errand of this
  // directory, so it is there for the requests that come after.
  static_cast<void>(calls.Identity());
  return {};
}

void ServiceDirectory::Report(DirectoryCalls& calls, std::string_view address) {
  SendStationReport(calls.via(), address, calls.Identity());
}

void ServiceDirectory::Rate(DirectoryCalls& calls, const StationKey& station) {
  SendStationRating(calls.via(), station.url, calls.Identity());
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
  return DirectoryErrorBoxFor(error, OptionalText(identity));
}

}  // namespace kestrune
