#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "directory/device_info.h"
#include "directory/directory_client.h"
#include "directory/directory_result.h"
#include "directory/genre_list.h"
#include "directory/news_list.h"
#include "directory/station_update.h"
#include "model/station_list.h"

namespace kestrune {

// The directory's requests: each builds its path, posts it and hands the answer to its pure
// parser. They run synchronously on the calling thread, any thread.

// A page of stations as the directory listed it: how many stations the page held, counting those
// left out because the player cannot play them or because their address is on the page already;
// 0 from a directory that leaves none out (the results are the page). A page that was full may
// have a next one however few of its stations are shown.
struct PageListing {
  std::int32_t listed = 0;
};

struct SearchQuery {
  OptionalText text;
  OptionalText genre;  // none, empty or "All genres" (any letter case) means every genre
  bool shoutcast = true;
  std::int32_t page = 1;  // left out when 0 or less
};

// Paths, with every value escaped and the parameters in the directory's order.
std::string IdentityPath(const DeviceInfo& device);
std::string GenresPath(std::string_view identity);
std::string SearchPath(const SearchQuery& query, std::string_view identity);
std::string LookupPath(std::string_view identity, std::string_view url);
std::string ReportPath(std::string_view identity, std::string_view address);
std::string RatingPath(std::string_view identity, std::string_view url);
std::string NewsPath(std::string_view identity);

// The identity the directory issues for `device`; the value may be empty (an all-blank answer).
DirectoryResult<std::string> RequestIdentity(const DirectoryClient& client,
                                             const DeviceInfo& device);

DirectoryResult<GenreList> GetGenres(const DirectoryClient& client, std::string_view identity);

// Adds the stations of the requested page to `results`, which the caller emptied; left as it was
// on failure.
DirectoryResult<PageListing> Search(const DirectoryClient& client, const SearchQuery& query,
                                    std::string_view identity, StationList& results);

// The directory's current details of the station at `url` (the record's address).
DirectoryResult<StationUpdate> RequestStationUpdate(const DirectoryClient& client,
                                                    std::string_view url,
                                                    std::string_view identity);

// Looks the record up and updates it in place; a failed lookup leaves it untouched.
DirectoryResult<void> LookupStation(const DirectoryClient& client, StationRecord& record,
                                    std::string_view identity);

DirectoryResult<NewsList> GetNews(const DirectoryClient& client, std::string_view identity);

// The report and the rating; their answers are not read and their failures not reported.
void SendStationReport(const DirectoryClient& client, std::string_view address,
                       std::string_view identity);
void SendStationRating(const DirectoryClient& client, std::string_view url,
                       std::string_view identity);

}  // namespace kestrune
