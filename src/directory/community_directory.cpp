#include "directory/community_directory.h"

#include <curl/curl.h>

#include <algorithm>
#include <set>
#include <vector>

#include "directory/curl_transfer.h"
#include "directory/directory_calls.h"
#include "kestrune/build_config.h"

namespace kestrune {
namespace {

// Reads into `buffer`, which grows with the answer up to the directory's answer limit: a start-up
// refresh makes one such request per favorite, and most answers are short. The value is the
// answer's HTTP status (0 when none came), and `buffer` then holds exactly the answer.
DirectoryResult<long> FetchOnce(const DirectoryClient& via, const std::string& url,
                                std::vector<char>& buffer) {
  DirectoryResult<long> fetched;
  if (via.Cancelled()) {
    fetched.error = http_error::kCancelled;
    return fetched;
  }
  CurlEasy handle(curl_easy_init());
  if (!handle) {
    fetched.error = http_error::kInternal;
    return fetched;
  }
  CurlTransfer transfer(via, buffer, kDirectoryAnswerCapacity);
  CURL* h = handle.get();
  // Never from https down to plain http, not even through a redirect.
  const bool secure = url.starts_with("https://");
  const std::string agent = CommunityDirectory::UserAgent();
  bool set = transfer.Configure(h, url.c_str(), secure ? "https" : "http");
  set &= curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(via.Timeouts().total.count())) ==
         CURLE_OK;
  if (!set) {
    fetched.error = http_error::kInternal;
    return fetched;
  }
  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  fetched.error = transfer.Finish(code, false, secure).error;
  if (fetched.error == http_error::kOk) {
    fetched.value = status;
  }
  return fetched;
}

StationUpdate UpdateFrom(const StationFields& fields) {
  StationUpdate update;
  update.name = fields.name;
  update.genre = fields.genre;
  update.bitrate = fields.bitrate;
  update.reliability = fields.reliability;
  update.rating = fields.rating;
  return update;
}

}  // namespace

CommunityDirectory::CommunityDirectory(std::unique_ptr<CommunityServers> servers)
    : servers_(std::move(servers)) {}

std::string CommunityDirectory::UserAgent() {
  return std::string("Kestrune/") + build_config::kProgramVersion;
}

DirectoryResult<std::string> CommunityDirectory::Get(const DirectoryClient& via,
                                                     const std::string& path) {
  int error = http_error::kCannotConnect;
  std::set<std::string> tried;
  std::vector<char> buffer;
  const CommunityServers::Cancelled cancelled = [&via] { return via.Cancelled(); };
  while (const std::optional<std::string> base = servers_->Current(cancelled)) {
    if (!tried.insert(*base).second) {
      break;
    }
    const DirectoryResult<long> fetched = FetchOnce(via, *base + path, buffer);
    error = fetched.error;
    if (error == http_error::kCancelled) {
      return {error, std::nullopt};
    }
    const bool answered = fetched && *fetched.value != 0;
    if (answered && *fetched.value < 500) {
      if (*fetched.value != 200) {
        return {http_error::kInvalidServerResponse, std::nullopt};
      }
      return {http_error::kOk, std::string(buffer.begin(), buffer.end())};
    }
    if (answered) {
      error = http_error::kInvalidServerResponse;
    }
    servers_->Failed(*base);
  }
  if (via.Cancelled()) {
    error = http_error::kCancelled;
  }
  DirectoryResult<std::string> answer{error, std::nullopt};
  if (error == http_error::kOk) {
    answer.value.emplace();  // the last server's transfer went through without an answer
  }
  return answer;
}

DirectoryResult<std::vector<CommunityStation>> CommunityDirectory::Find(const DirectoryClient& via,
                                                                        const StationKey& station) {
  const DirectoryResult<std::string> answer =
      Get(via, station.uuid.empty() ? CommunityByUrlPath(station.url)
                                    : CommunityByUuidPath(station.uuid));
  DirectoryResult<std::vector<CommunityStation>> found{answer.error, std::nullopt};
  if (answer) {
    found.value = ParseCommunityStations(*answer.value);
  }
  return found;
}

DirectoryResult<std::optional<StationUpdate>> CommunityDirectory::LookUp(
    DirectoryCalls& calls, const StationKey& station) {
  DirectoryResult<std::optional<StationUpdate>> result;
  const DirectoryResult<std::vector<CommunityStation>> found = Find(calls.via(), station);
  result.error = found.error;
  if (result.error != http_error::kOk) {
    return result;  // no answer: the directory is out of reach, and the refresh ends here
  }
  // An answer that cannot be read says nothing of this station, which stays as it is; the
  // favorites after it are still looked up and the genres asked for.
  result.value.emplace();
  const CommunityStation* preferred = found ? PreferredCommunityStation(*found.value) : nullptr;
  if (preferred != nullptr) {
    *result.value = UpdateFrom(preferred->fields);
  }
  return result;
}

DirectoryResult<GenreList> CommunityDirectory::Genres(DirectoryCalls& calls) {
  DirectoryResult<GenreList> result;
  const DirectoryResult<std::string> answer = Get(calls.via(), CommunityTagsPath());
  result.error = answer.error;
  if (answer) {
    result.value = ParseCommunityTags(*answer.value, kCommunityGenreCount);
  }
  return result;
}

DirectoryResult<NewsList> CommunityDirectory::News(DirectoryCalls&) {
  DirectoryResult<NewsList> result;
  result.value.emplace();  // it publishes none
  return result;
}

DirectoryResult<PageListing> CommunityDirectory::AddStations(const DirectoryClient& via,
                                                             const std::string& path, int keep,
                                                             StationList& results) {
  DirectoryResult<PageListing> result;
  const DirectoryResult<std::string> answer = Get(via, path);
  result.error = answer.error;
  if (!answer) {
    return result;
  }
  std::optional<std::vector<CommunityStation>> stations = ParseCommunityStations(*answer.value);
  if (!stations) {
    return result;
  }
  const PageListing page{static_cast<std::int32_t>(stations->size())};
  const std::uint32_t first = results.Count();
  for (CommunityStation& station : *stations) {
    if (static_cast<int>(results.Count() - first) >= keep) {
      break;
    }
    if (PlaysCommunityStation(station)) {
      results.Add(std::move(station.fields));
    }
  }
  result.value = page;
  return result;
}

DirectoryResult<PageListing> CommunityDirectory::Search(DirectoryCalls& calls,
                                                        const SearchQuery& query,
                                                        StationList& results) {
  return AddStations(calls.via(), CommunitySearchPath(query), kCommunityPageSize, results);
}

DirectoryResult<PageListing> CommunityDirectory::HotPicks(DirectoryCalls& calls, int limit,
                                                          StationList& results) {
  // At least a page, so that a few left out still leave `limit` to pick (the four first-start
  // favorites among them).
  return AddStations(calls.via(),
                     CommunitySearchPath(SearchQuery{}, std::max(limit, kCommunityPageSize)), limit,
                     results);
}

void CommunityDirectory::Report(DirectoryCalls&, std::string_view) {
  // New stations reach this directory only through its own web form.
}

void CommunityDirectory::Rate(DirectoryCalls& calls, const StationKey& station) {
  const DirectoryClient& via = calls.via();
  if (!station.uuid.empty()) {
    static_cast<void>(Get(via, CommunityClickPath(station.uuid)));
    return;
  }
  const DirectoryResult<std::vector<CommunityStation>> found = Find(via, station);
  const CommunityStation* preferred = found ? PreferredCommunityStation(*found.value) : nullptr;
  if (preferred != nullptr && preferred->fields.uuid) {
    static_cast<void>(Get(via, CommunityClickPath(*preferred->fields.uuid)));
  }
}

std::string CommunityDirectory::AboutLine(const DirectoryClient& via) {
  // Finds the servers when none was looked for yet.
  static_cast<void>(servers_->Current([&via] { return via.Cancelled(); }));
  return HeldAboutLine().value_or(AboutLinePlaceholder() + " none reachable");
}

std::optional<std::string> CommunityDirectory::HeldAboutLine() const {
  if (std::optional<std::string> name = servers_->HeldName()) {
    return AboutLinePlaceholder() + " " + *name;
  }
  return std::nullopt;
}

std::string CommunityDirectory::AboutLinePlaceholder() const {
  return "Station directory:";
}

}  // namespace kestrune
