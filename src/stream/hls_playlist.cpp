#include "stream/hls_playlist.h"

#include <algorithm>
#include <new>

#include "platform/text_convert.h"
#include "stream/hls_attributes.h"
#include "stream/hls_master_reader.h"
#include "stream/hls_media_reader.h"
#include "stream/hls_uri.h"

namespace kestrune {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "#EXTM3U";

// Indexed by HlsProblem.
constexpr std::array<std::string_view, 11> kProblemTexts = {
    "",
    "The station's playlist could not be read!",
    "The station's playlist is damaged!",
    "The station's playlist is damaged!",
    "The station's playlist is damaged!",
    "The station's playlist is damaged!",
    "The station's playlist names no stream!",
    "The station's playlist is too long!",
    "The station's playlist names an address that can't be played!",
    "The station's stream is in a format that can't be played!",
    "The station's stream is protected and can't be played!",
};
static_assert(kProblemTexts.size() == static_cast<std::size_t>(HlsProblem::kEncrypted) + 1);

// The tags that make a playlist a master playlist, and those that make it a media playlist; the
// two kinds never mix. Tags in neither list (#EXT-X-VERSION, #EXT-X-START, tags of later
// versions) say nothing of the kind.
constexpr std::array<std::string_view, 6> kMasterTags = {
    "#EXT-X-STREAM-INF",         "#EXT-X-MEDIA",
    "#EXT-X-SESSION-DATA",       "#EXT-X-SESSION-KEY",
    "#EXT-X-I-FRAME-STREAM-INF", "#EXT-X-CONTENT-STEERING",
};
constexpr std::array<std::string_view, 21> kMediaTags = {
    "#EXTINF",
    "#EXT-X-BYTERANGE",
    "#EXT-X-DISCONTINUITY",
    "#EXT-X-KEY",
    "#EXT-X-MAP",
    "#EXT-X-PROGRAM-DATE-TIME",
    "#EXT-X-DATERANGE",
    "#EXT-X-GAP",
    "#EXT-X-BITRATE",
    "#EXT-X-PART",
    "#EXT-X-TARGETDURATION",
    "#EXT-X-MEDIA-SEQUENCE",
    "#EXT-X-DISCONTINUITY-SEQUENCE",
    "#EXT-X-ENDLIST",
    "#EXT-X-PLAYLIST-TYPE",
    "#EXT-X-I-FRAMES-ONLY",
    "#EXT-X-PART-INF",
    "#EXT-X-SERVER-CONTROL",
    "#EXT-X-SKIP",
    "#EXT-X-PRELOAD-HINT",
    "#EXT-X-RENDITION-REPORT",
};

bool IsOneOf(std::string_view name, const auto& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Reads the lines after #EXTM3U one at a time into both kinds at once, until one kind meets the
// other, so a single pass decides the kind at the end.
class PlaylistReader {
 public:
  explicit PlaylistReader(std::string_view base_url)
      : master_(HlsBaseAddress(base_url)), media_(HlsBaseAddress(base_url)) {}

  // False once the playlist is refused.
  bool ReadLine(std::string_view line, std::size_t number);
  HlsParseResult Finish();

 private:
  // Keeps `problem` (kNone for a line that was read) and its line; true for kNone.
  bool Record(HlsProblem problem, std::size_t line);
  HlsProblem Tag(std::string_view line, std::size_t number);

  HlsMasterReader master_;
  HlsMediaReader media_;
  bool master_tags_ = false;
  bool media_tags_ = false;
  bool saw_version_ = false;
  HlsProblem problem_ = HlsProblem::kNone;
  std::size_t problem_line_ = 0;
};

bool PlaylistReader::Record(HlsProblem problem, std::size_t line) {
  problem_ = problem;
  problem_line_ = line;
  return problem == HlsProblem::kNone;
}

bool PlaylistReader::ReadLine(std::string_view line, std::size_t number) {
  if (line.size() > kMaxHlsLineBytes) {
    return Record(HlsProblem::kTooLarge, number);
  }
  line = TrimBlanks(line);
  if (line.empty() || (line.starts_with('#') && !line.starts_with("#EXT"))) {
    return true;  // a blank line or a comment
  }
  if (line.starts_with('#')) {
    return Record(Tag(line, number), number);
  }
  return Record(master_.WaitsForUri() ? master_.Uri(line) : media_.Uri(line), number);
}

HlsProblem PlaylistReader::Tag(std::string_view line, std::size_t number) {
  const std::size_t colon = line.find(':');
  const std::string_view name = line.substr(0, colon);
  const std::string_view value =
      colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
  if (name == "#EXT-X-VERSION") {
    const bool once = !saw_version_;
    saw_version_ = true;
    return once && ReadHlsDecimalInteger(value) ? HlsProblem::kNone : HlsProblem::kBadTag;
  }
  const bool master = IsOneOf(name, kMasterTags);
  const bool media = !master && IsOneOf(name, kMediaTags);
  master_tags_ = master_tags_ || master;
  media_tags_ = media_tags_ || media;
  if (master_tags_ && media_tags_) {
    return HlsProblem::kMixedKinds;
  }
  if (master) {
    return master_.Tag(name, value, number);
  }
  return media ? media_.Tag(name, value) : HlsProblem::kNone;  // a tag of nobody's
}

HlsParseResult PlaylistReader::Finish() {
  HlsParseResult result;
  if (problem_ == HlsProblem::kNone) {
    const HlsProblem last = master_tags_ ? master_.Finish() : media_.Finish();
    const bool open_variant = master_tags_ && master_.WaitsForUri();
    Record(last, open_variant ? master_.pending_line() : 0);
  }
  result.problem = problem_;
  result.line = problem_line_;
  if (problem_ == HlsProblem::kNone) {
    if (master_tags_) {
      result.playlist = master_.Take();
    } else {
      result.playlist = media_.Take();
    }
  }
  return result;
}

HlsParseResult Parse(std::string_view text, std::string_view base_url) {
  if (text.size() > kMaxHlsPlaylistBytes) {
    return HlsParseResult{HlsProblem::kTooLarge, 0, {}};
  }
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  PlaylistReader reader(base_url);
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    ++number;
    if (number == 1) {
      // The header alone on its line, with at most blanks after it.
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
      }
      if (line != kHeader) {
        return HlsParseResult{HlsProblem::kNotAPlaylist, 1, {}};
      }
    } else if (!reader.ReadLine(line, number)) {
      break;
    }
  }
  if (number == 0) {
    return HlsParseResult{HlsProblem::kNotAPlaylist, 0, {}};
  }
  return reader.Finish();
}

}  // namespace

std::string_view HlsProblemText(HlsProblem problem) {
  return kProblemTexts[static_cast<std::size_t>(problem)];
}

HlsParseResult ParseHlsPlaylist(std::string_view text, std::string_view base_url) {
  try {
    return Parse(text, base_url);
  } catch (const std::bad_alloc&) {
    return HlsParseResult{HlsProblem::kTooLarge, 0, {}};
  }
}

std::array<std::uint8_t, 16> HlsSegmentIv(const HlsSegment& segment) {
  if (segment.key && segment.key->iv) {
    return *segment.key->iv;
  }
  std::array<std::uint8_t, 16> iv{};
  std::uint64_t sequence = segment.sequence;
  for (std::size_t i = iv.size(); i-- > iv.size() - 8;) {
    iv[i] = static_cast<std::uint8_t>(sequence & 0xFF);
    sequence >>= 8;
  }
  return iv;
}

}  // namespace kestrune
