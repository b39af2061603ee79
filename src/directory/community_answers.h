#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/directory_requests.h"
#include "directory/genre_list.h"
#include "model/station_record.h"

namespace kestrune {

// The community directory's answers (its XML format: a `result` element holding `station` or
// `tag` elements whose values are attributes) and the queries that ask for them. Pure functions:
// no network, no shared state; the fuzzers feed the parsers anything. Every text they return is
// UTF-8. The parsers read an answer as the directory writes it: a control character (NUL
// included), U+FFFE or U+FFFF written as it is, which XML does not allow, is dropped rather than
// costing the whole answer, and names and tags keep no control character at all.

// A station as the community directory lists it: the record it becomes (with the directory's
// own id of it), and whether the directory found it to be an HLS stream.
struct CommunityStation {
  StationFields fields;
  bool hls = false;
};

// Rating 0 to 5 from the number of votes: 0 for none, then one more for each power of ten
// reached (1, 10, 100, 1,000, 10,000 and more).
std::int32_t RatingFromVotes(std::int64_t votes);

// Every `station` element: id from `stationuuid` (none when empty); name; address from
// `url_resolved` (the directory's own resolution of playlists and redirects; `url` when that is
// empty); genre the first of `tags`; web from `homepage`; bit rate; codec as listed (none when
// empty); reliability 100 when `lastcheckok` is 1, else 0; rating from `votes`; HLS when `hls`
// is 1. None when the answer is not XML.
std::optional<std::vector<CommunityStation>> ParseCommunityStations(std::string_view answer);

// Whether the player can play the station: its codec is MP3, AAC, AAC+, OGG or OPUS (letter case
// ignored; the directory names a stream with video "AAC,H.264", which is none of them, and
// FLAC, UNKNOWN or nothing are left out too), and it is no HLS stream: neither listed as one nor
// at an address whose path ends in ".m3u8".
bool PlaysCommunityStation(const CommunityStation& station);

// The entry to take where the directory lists one address several times: the first whose last
// check worked, else the first (an answer to CommunityByUrlPath lists the most voted first).
// None for an empty list.
const CommunityStation* PreferredCommunityStation(const std::vector<CommunityStation>& stations);

// The `name` of every `tag` element that has one, in answer order, at most `limit`.
std::optional<GenreList> ParseCommunityTags(std::string_view answer, std::int32_t limit);

inline constexpr int kCommunityPageSize = 20;
inline constexpr std::int32_t kCommunityGenreCount = 100;

// "/xml/stations/search?..." for a page of a search: name and tag when given ("All genres" is
// none), every codec (the ones the player cannot play are left out of the answer, see
// PlaysCommunityStation), broken stations hidden, most votes first, kCommunityPageSize from the
// page's offset. `limit` replaces the page size.
std::string CommunitySearchPath(const SearchQuery& query, int limit = kCommunityPageSize);
// The tags with the most stations.
std::string CommunityTagsPath();
// The stations listed with `url` as their address (a record's address; "http://" is put back
// when it has no scheme), most voted first. The directory matches the address the station was
// submitted with (`url`), never the one it resolved (`url_resolved`).
std::string CommunityByUrlPath(std::string_view url);
// The station with this id.
std::string CommunityByUuidPath(std::string_view uuid);
// Counts a click for the station with this id.
std::string CommunityClickPath(std::string_view uuid);

}  // namespace kestrune
