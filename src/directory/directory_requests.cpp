/*
 * Builds the query paths of the directory service's scripts and sends them through
 * DirectoryClient::Post. The identity comes first: RequestIdentity describes the device to obtain
 * it, and the other paths carry it as their id parameter. Variable texts pass through
 * EscapeQueryValue before they join a path, because the client refuses a path with blanks or bytes
 * outside visible ASCII. Answers go to parsers, except those of the report and the rating, which
 * are dropped.
 */
#include "directory/directory_requests.h"

#include "directory/answer_parsers.h"
#include "directory/query_escape.h"
#include "platform/text_convert.h"

namespace kestrune {
namespace {

std::string ScriptPath(std::string_view script, std::string_view identity) {
  std::string path(kDirectoryBasePath);
  path += script;
  path += "?id=";
  path += EscapeQueryValue(identity);
  return path;
}

// Leaves out a parameter whose value is empty, name included. ScriptPath and StationPath differ:
// they write id and url even when these are empty.
void AppendParameter(std::string& path, std::string_view name, std::string_view value) {
  if (value.empty()) {
    return;
  }
  path += '&';
  path += name;
  path += '=';
  path += EscapeQueryValue(value);
}

std::string StationPath(std::string_view script, std::string_view identity, std::string_view url) {
  return ScriptPath(script, identity) + "&url=" + EscapeQueryValue(url);
}

// Posts `path` and parses the answer with `parse`; a parser's refusal is a failure with 0.
template <typename Parse>
auto PostAndParse(const DirectoryClient& client, const std::string& path, Parse parse) {
  // The value type is read off the parser's return type without calling it, so a parser used here
  // must return an optional.
  DirectoryResult<typename decltype(parse(std::string_view()))::value_type> result;
  const HttpAnswer answer = client.Post(path);
  result.error = answer.error;
  if (answer) {
    result.value = parse(answer.text);
  }
  return result;
}

}  // namespace

std::string IdentityPath(const DeviceInfo& device) {
  // Does not start from ScriptPath, since there is no identity to send yet.
  std::string path(kDirectoryBasePath);
  path += "getID.php?imei=";
  path += EscapeQueryValue(device.serial);
  AppendParameter(path, "version", device.version);
  AppendParameter(path, "distributor", device.distributor);
  AppendParameter(path, "platform", device.platform);
  AppendParameter(path, "device", device.os_text);
  return path;
}

std::string GenresPath(std::string_view identity) {
  return ScriptPath("getGenres.php", identity);
}

std::string SearchPath(const SearchQuery& query, std::string_view identity) {
  std::string path = ScriptPath("Search1.php", identity);
  // "All genres", in any letter case, means no filter, so it is left out just like a missing
  // genre.
  if (query.genre && !EqualsIgnoreAsciiCase(*query.genre, "All genres")) {
    AppendParameter(path, "genre", *query.genre);
  }
  if (query.text) {
    AppendParameter(path, "search", *query.text);
  }
  // Page 0 is the first page and goes unsaid; page 2 adds "&page=2".
  if (query.page > 0) {
    path += "&page=" + std::to_string(query.page);
  }
  path += query.shoutcast ? "&server=shoutcast" : "&server=unknown";
  path += "&encoding=audio/mpeg";
  return path;
}

std::string LookupPath(std::string_view identity, std::string_view url) {
  return StationPath("getStation.php", identity, url);
}

std::string ReportPath(std::string_view identity, std::string_view address) {
  return StationPath("reportStation.php", identity, address);
}

std::string RatingPath(std::string_view identity, std::string_view url) {
  return StationPath("rateStation.php", identity, url);
}

std::string NewsPath(std::string_view identity) {
  return ScriptPath("getNews.php", identity);
}

DirectoryResult<std::string> RequestIdentity(const DirectoryClient& client,
                                             const DeviceInfo& device) {
  return PostAndParse(client, IdentityPath(device), ParseIdentityAnswer);
}

DirectoryResult<GenreList> GetGenres(const DirectoryClient& client, std::string_view identity) {
  return PostAndParse(client, GenresPath(identity), ParseGenresAnswer);
}

DirectoryResult<PageListing> Search(const DirectoryClient& client, const SearchQuery& query,
                                    std::string_view identity, StationList& results) {
  DirectoryResult<PageListing> result;
  const HttpAnswer answer = client.Post(SearchPath(query, identity));
  result.error = answer.error;
  // The parser adds stations straight to the caller's list, which is why PostAndParse is not used.
  // An engaged value marks success; a refused answer leaves it empty with error 0.
  if (answer && ParseSearchAnswer(answer.text, results)) {
    result.value.emplace();  // the service leaves nothing of its page out
  }
  return result;
}

DirectoryResult<StationUpdate> RequestStationUpdate(const DirectoryClient& client,
                                                    std::string_view url,
                                                    std::string_view identity) {
  return PostAndParse(client, LookupPath(identity, url), ParseLookupAnswer);
}

DirectoryResult<void> LookupStation(const DirectoryClient& client, StationRecord& record,
                                    std::string_view identity) {
  const DirectoryResult<StationUpdate> update =
      RequestStationUpdate(client, record.url().value_or(std::string()), identity);
  // The record is touched only after a successful parse, so a failed lookup leaves its old details
  // in place.
  if (update) {
    ApplyStationUpdate(record, *update.value);
  }
  // Both parts are needed: error 0 with a false value means that an answer came but could not be
  // used.
  return DirectoryResult<void>{update.error, update.value.has_value()};
}

DirectoryResult<NewsList> GetNews(const DirectoryClient& client, std::string_view identity) {
  return PostAndParse(client, NewsPath(identity), ParseNewsAnswer);
}

void SendStationReport(const DirectoryClient& client, std::string_view address,
                       std::string_view identity) {
  // Nobody reads this answer, so a small buffer will do, and the dropped result means a caller
  // cannot learn of a failure.
  static_cast<void>(client.Post(ReportPath(identity, address), kUnreadAnswerCapacity));
}

void SendStationRating(const DirectoryClient& client, std::string_view url,
                       std::string_view identity) {
  static_cast<void>(client.Post(RatingPath(identity, url), kUnreadAnswerCapacity));
}

}  // namespace kestrune
