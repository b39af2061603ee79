#include "stream/playlist.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include "model/xml_document.h"
#include "platform/text_convert.h"
#include "stream/station_address.h"

namespace kestrune {
namespace {

constexpr std::array<std::string_view, 2> kStreamSchemes = {"http://", "https://"};

constexpr std::array<std::string_view, 6> kPlaylistTypes = {
    "audio/x-scpls", "audio/scpls",         "audio/x-mpegurl",
    "audio/mpegurl", "application/pls+xml", "application/xspf+xml",
};

constexpr std::array<std::string_view, 3> kPlaylistEndings = {".pls", ".m3u", ".xspf"};

// A title as the favorites show it: no control characters, no blanks at either end.
std::string CleanTitle(std::string_view text) {
  // A character reference in XML can name a lone surrogate, which is no UTF-8.
  std::string title = RemoveControlCharacters(IsValidUtf8(text) ? text : NetworkToUtf8(text));
  return std::string(TrimBlanks(title));
}

// Collects the entries: a playable one, or one more refused.
class EntryCollector {
 public:
  void Offer(std::string_view address, std::string_view title) {
    address = TrimBlanks(address);
    if (address.empty()) {
      return;
    }
    const auto scheme = std::find_if(
        kStreamSchemes.begin(), kStreamSchemes.end(),
        [address](std::string_view prefix) { return StartsWithIgnoreAsciiCase(address, prefix); });
    if (scheme == kStreamSchemes.end()) {
      ++reading_.refused;
      return;
    }
    const std::string_view rest = address.substr(scheme->size());
    const bool printable = std::all_of(rest.begin(), rest.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte > 0x20 && byte < 0x7F;
    });
    // A user name or password would go to the station as part of the host.
    const bool credentials = rest.substr(0, rest.find('/')).find('@') != std::string_view::npos;
    std::string url = std::string(*scheme) + std::string(rest);
    const std::optional<StationAddress> split =
        printable && !credentials ? SplitStationAddress(url) : std::nullopt;
    if (!split || split->host.empty()) {
      ++reading_.refused;
      return;
    }
    reading_.entries.push_back(PlaylistEntry{std::move(url), CleanTitle(title)});
  }

  PlaylistReading& reading() { return reading_; }

 private:
  PlaylistReading reading_;
};

// `body` with each piece that is not UTF-8 read as Windows-1252 on its own. A piece ends after
// each byte of `ends` (and before each byte of `starts`), so encodings mixed in one file, one
// per title, each come out right.
std::string DecodePieceByPiece(std::string_view body, std::string_view ends,
                               std::string_view starts) {
  std::string text;
  text.reserve(body.size());
  while (!body.empty()) {
    std::size_t end = body.find_first_of(ends);
    end = end == std::string_view::npos ? body.size() : end + 1;
    const std::size_t start = body.find_first_of(starts, 1);
    end = std::min(end, start == std::string_view::npos ? body.size() : start);
    text += NetworkToUtf8(body.substr(0, end));
    body.remove_prefix(end);
  }
  return text;
}

// Calls `line` for each line of `text`, without its line break.
template <typename LineFn>
void ForEachLine(std::string_view text, LineFn line) {
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    line(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
}

// "File12" with `key` "File" gives 12.
std::optional<int> NumberAfter(std::string_view name, std::string_view key) {
  if (!StartsWithIgnoreAsciiCase(name, key) || name.size() == key.size()) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(key.size());
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number < 0) {
    return std::nullopt;
  }
  return number;
}

void ReadPls(std::string_view text, EntryCollector& collector) {
  struct Numbered {
    std::optional<std::string_view> file;
    std::string_view title;
  };
  std::map<int, Numbered> numbered;
  ForEachLine(text, [&](std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return;
    }
    const std::string_view name = TrimBlanks(line.substr(0, equals));
    const std::string_view value = line.substr(equals + 1);
    if (const std::optional<int> n = NumberAfter(name, "File")) {
      if (!numbered[*n].file) {
        numbered[*n].file = value;
      }
    } else if (const std::optional<int> t = NumberAfter(name, "Title")) {
      if (numbered[*t].title.empty()) {
        numbered[*t].title = value;
      }
    }
  });
  for (const auto& [number, entry] : numbered) {
    if (entry.file) {
      collector.Offer(*entry.file, entry.title);
    }
  }
}

void ReadM3u(std::string_view text, EntryCollector& collector) {
  std::string_view title;
  ForEachLine(text, [&](std::string_view line) {
    line = TrimBlanks(line);
    if (line.empty()) {
      return;
    }
    if (line.front() == '#') {
      if (StartsWithIgnoreAsciiCase(line, "#EXTINF:")) {
        const std::size_t comma = line.find(',');
        title = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
      }
      return;
    }
    collector.Offer(line, title);
    title = {};
  });
}

void ReadXspf(std::string_view text, EntryCollector& collector) {
  XmlDocument document;
  if (!document.Load(text)) {
    return;
  }
  for (const XmlElement& track : document.ElementsByTagName("track")) {
    std::string title;
    std::vector<std::string> locations;
    for (const XmlElement& child : track.Children()) {
      if (child.Name() == "title" && title.empty()) {
        title = child.Text();
      } else if (child.Name() == "location") {
        locations.push_back(child.Text());
      }
    }
    for (const std::string& location : locations) {
      collector.Offer(location, title);
    }
  }
}

}  // namespace

bool IsPlaylistAnswer(const std::optional<std::string>& content_type, std::string_view path) {
  std::string type;
  if (content_type) {
    std::string_view bare = *content_type;
    bare = TrimBlanks(bare.substr(0, bare.find(';')));
    type = ToAsciiLower(bare);
    if (std::find(kPlaylistTypes.begin(), kPlaylistTypes.end(), type) != kPlaylistTypes.end()) {
      return true;
    }
  }
  const std::string file = ToAsciiLower(path.substr(0, path.find_first_of("?#")));
  const bool named = std::any_of(kPlaylistEndings.begin(), kPlaylistEndings.end(),
                                 [&](std::string_view ending) { return file.ends_with(ending); });
  // No content type at all is audio to the player, so it is audio here too.
  const bool audio = !content_type || type.starts_with("audio/");
  return named && !audio;
}

PlaylistReading ParsePlaylist(std::string_view body) {
  EntryCollector collector;
  if (body.find('\0') != std::string_view::npos) {
    collector.reading().is_text = false;
    return std::move(collector.reading());
  }
  std::string_view start = body;
  if (start.starts_with("\xEF\xBB\xBF")) {
    start.remove_prefix(3);
  }
  start = TrimBlanks(start);
  if (StartsWithIgnoreAsciiCase(start, "[playlist]")) {
    ReadPls(DecodePieceByPiece(start, "\r\n", ""), collector);
  } else if (start.starts_with('<')) {
    ReadXspf(DecodePieceByPiece(start, "", "<"), collector);
  } else {
    ReadM3u(DecodePieceByPiece(start, "\r\n", ""), collector);
  }
  return std::move(collector.reading());
}

}  // namespace kestrune
