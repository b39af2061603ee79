#include "directory/community_answers.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include "directory/answer_parsers.h"
#include "directory/query_escape.h"
#include "platform/text_convert.h"

namespace kestrune {
namespace {

std::string Attribute(const XmlElement& element, std::string_view name) {
  return element.Attribute(name).value_or(std::string());
}

// A name or tag as the program keeps every station text: without control characters.
std::string Text(const XmlElement& element, std::string_view name) {
  return RemoveControlCharacters(Attribute(element, name));
}

// The directory's server writes what its database holds into attributes as it is, control
// characters, NUL, U+FFFE and U+FFFF included, none of which XML allows: one such name would cost
// the whole answer. They are dropped (the program keeps no control character in a station text
// anyway), and the rest is read as any answer is.
std::optional<XmlDocument> LenientDocument(std::string_view answer) {
  const std::string utf8 = NetworkToUtf8(answer);
  std::string kept;
  kept.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      continue;
    }
    // U+FFFE and U+FFFF; in valid UTF-8 0xEF only ever leads a sequence of three.
    if (byte == 0xEF && i + 2 < utf8.size() && utf8[i + 1] == '\xBF' &&
        (utf8[i + 2] == '\xBE' || utf8[i + 2] == '\xBF')) {
      i += 2;
      continue;
    }
    kept.push_back(utf8[i]);
  }
  return AnswerToDocument(kept);
}

// A decimal number, clamped to the range of T; 0 for anything else.
template <typename T>
T Number(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    return text.starts_with('-') ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  }
  if (error != std::errc() || end == text.data()) {
    return 0;
  }
  return static_cast<T>(std::clamp<std::int64_t>(value, std::numeric_limits<T>::min(),
                                                 std::numeric_limits<T>::max()));
}

std::string FirstTag(std::string_view tags) {
  return std::string(TrimBlanks(tags.substr(0, tags.find(','))));
}

OptionalText PresentUnlessEmpty(std::string text) {
  return text.empty() ? std::nullopt : OptionalText(std::move(text));
}

// The path of an address, without its query or fragment, ends in ".m3u8": an HLS playlist.
bool IsHlsAddress(std::string_view address) {
  constexpr std::string_view kPlaylistEnd = ".m3u8";
  const std::string_view path = address.substr(0, address.find_first_of("?#"));
  return path.size() >= kPlaylistEnd.size() &&
         EqualsIgnoreAsciiCase(path.substr(path.size() - kPlaylistEnd.size()), kPlaylistEnd);
}

bool IsAllGenres(std::string_view genre) {
  constexpr std::string_view kAll = "all genres";
  return genre.size() == kAll.size() &&
         std::equal(genre.begin(), genre.end(), kAll.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

}  // namespace

std::int32_t RatingFromVotes(std::int64_t votes) {
  std::int32_t rating = 0;
  for (std::int64_t step = 1; rating < 5 && votes >= step; step *= 10) {
    ++rating;
  }
  return rating;
}

std::optional<std::vector<CommunityStation>> ParseCommunityStations(std::string_view answer) {
  const std::optional<XmlDocument> document = LenientDocument(answer);
  if (!document) {
    return std::nullopt;
  }
  std::vector<CommunityStation> stations;
  for (const XmlElement& element : document->ElementsByTagName("station")) {
    CommunityStation station;
    StationFields& fields = station.fields;
    fields.uuid = PresentUnlessEmpty(std::string(TrimBlanks(Attribute(element, "stationuuid"))));
    fields.name = Text(element, "name");
    std::string address = Attribute(element, "url_resolved");
    if (TrimBlanks(address).empty()) {
      address = Attribute(element, "url");
    }
    fields.url = std::string(TrimBlanks(address));
    fields.genre = FirstTag(Text(element, "tags"));
    fields.web = PresentUnlessEmpty(Attribute(element, "homepage"));
    fields.bitrate = Number<std::int32_t>(Attribute(element, "bitrate"));
    fields.codec = PresentUnlessEmpty(std::string(TrimBlanks(Attribute(element, "codec"))));
    fields.reliability = TrimBlanks(Attribute(element, "lastcheckok")) == "1" ? 100 : 0;
    fields.rating = RatingFromVotes(Number<std::int64_t>(Attribute(element, "votes")));
    station.hls = TrimBlanks(Attribute(element, "hls")) == "1";
    stations.push_back(std::move(station));
  }
  return stations;
}

bool PlaysCommunityStation(const CommunityStation& station) {
  // What the player decodes, in the directory's names for them.
  constexpr std::string_view kPlayable[] = {"MP3", "AAC", "AAC+", "OGG", "OPUS"};
  const OptionalText& codec = station.fields.codec;
  const bool playable =
      codec && std::any_of(std::begin(kPlayable), std::end(kPlayable),
                           [&codec](auto name) { return EqualsIgnoreAsciiCase(*codec, name); });
  // The player speaks no HLS; an address the directory has not checked lately may still be one.
  const OptionalText& url = station.fields.url;
  return playable && !station.hls && !(url && IsHlsAddress(*url));
}

const CommunityStation* PreferredCommunityStation(const std::vector<CommunityStation>& stations) {
  const auto working = std::find_if(stations.begin(), stations.end(), [](const auto& station) {
    return station.fields.reliability == 100;
  });
  if (working != stations.end()) {
    return &*working;
  }
  return stations.empty() ? nullptr : &stations.front();
}

std::optional<GenreList> ParseCommunityTags(std::string_view answer, std::int32_t limit) {
  const std::optional<XmlDocument> document = LenientDocument(answer);
  if (!document) {
    return std::nullopt;
  }
  GenreList genres(limit);
  for (const XmlElement& element : document->ElementsByTagName("tag")) {
    std::string name(TrimBlanks(Text(element, "name")));
    if (!name.empty() && !genres.Add(std::move(name))) {
      break;
    }
  }
  return genres;
}

std::string CommunitySearchPath(const SearchQuery& query, int limit) {
  std::string path = "/xml/stations/search?";
  if (query.text && !query.text->empty()) {
    path += "name=" + EscapeQueryValue(*query.text) + "&";
  }
  if (query.genre && !query.genre->empty() && !IsAllGenres(*query.genre)) {
    path += "tag=" + EscapeQueryValue(*query.genre) + "&";
  }
  const std::int64_t page = std::max<std::int32_t>(query.page, 1);
  path += "hidebroken=true&order=votes&reverse=true&offset=" +
          std::to_string((page - 1) * kCommunityPageSize) + "&limit=" + std::to_string(limit);
  return path;
}

std::string CommunityTagsPath() {
  return "/xml/tags?order=stationcount&reverse=true&hidebroken=true&limit=" +
         std::to_string(kCommunityGenreCount);
}

std::string CommunityByUrlPath(std::string_view url) {
  const bool has_scheme = url.find("://") != std::string_view::npos;
  // Without an order the directory lists them by name, which puts a copy with three votes whose
  // check failed before the entry everybody listens to.
  return "/xml/stations/byurl?url=" +
         EscapeQueryValue((has_scheme ? "" : "http://") + std::string(url)) +
         "&order=votes&reverse=true";
}

std::string CommunityByUuidPath(std::string_view uuid) {
  return "/xml/stations/byuuid?uuids=" + EscapeQueryValue(uuid);
}

std::string CommunityClickPath(std::string_view uuid) {
  return "/xml/url/" + EscapeQueryValue(uuid);
}

}  // namespace kestrune
