#include "stream/hls_playlist.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/text_convert.h"
#include "stream/hls_attributes.h"
#include "stream/hls_uri.h"

namespace kestrune {
namespace {

constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "#EXTM3U";
// The session data that names the presentation, as players and packagers write it.
constexpr std::string_view kTitleDataId = "com.apple.hls.title";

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

// A title or name as the window shows it: UTF-8, no control characters, no blanks at the ends.
std::string CleanText(std::string_view text) {
  const std::string clean =
      RemoveControlCharacters(IsValidUtf8(text) ? std::string(text) : NetworkToUtf8(text));
  return std::string(TrimBlanks(clean));
}

// "n[@o]" of #EXT-X-BYTERANGE and of a map's BYTERANGE; the length is never 0.
struct RangeText {
  std::uint64_t length = 0;
  std::optional<std::uint64_t> offset;
};

std::optional<RangeText> ReadRange(std::string_view text) {
  const std::size_t at = text.find('@');
  const std::optional<std::uint64_t> length = ReadHlsDecimalInteger(text.substr(0, at));
  if (!length || *length == 0) {
    return std::nullopt;
  }
  RangeText range{*length, std::nullopt};
  if (at != std::string_view::npos) {
    range.offset = ReadHlsDecimalInteger(text.substr(at + 1));
    if (!range.offset || *range.offset > kMaxNumber - *length) {
      return std::nullopt;
    }
  }
  return range;
}

class PlaylistReader;
using TagHandler = bool (PlaylistReader::*)(std::string_view value);

enum class TagKind : std::uint8_t { kMaster, kMedia, kEither };

struct KnownTag {
  std::string_view name;
  TagKind kind;
  TagHandler handler;  // null: the tag only tells the playlist's kind
};

// Reads the lines after #EXTM3U one at a time. Master and media tags are both taken until one
// kind meets the other, so a single pass decides the kind at the end.
class PlaylistReader {
 public:
  explicit PlaylistReader(std::string_view base_url) : base_(HlsBaseAddress(base_url)) {}

  // False once the playlist is refused.
  bool ReadLine(std::string_view line, std::size_t number);
  HlsParseResult Finish();
  bool Refuse(HlsProblem problem, std::size_t line);

 private:
  static const std::array<KnownTag, 32> kTags;

  bool Refuse(HlsProblem problem) { return Refuse(problem, line_); }
  bool Tag(std::string_view line);
  bool UriLine(std::string_view line);
  std::optional<std::string> Resolve(std::string_view uri) const;
  std::shared_ptr<const HlsKey> KeyInForce() const;

  bool Version(std::string_view value);
  bool StreamInf(std::string_view value);
  bool Media(std::string_view value);
  bool SessionData(std::string_view value);
  bool TargetDuration(std::string_view value);
  bool MediaSequence(std::string_view value);
  bool DiscontinuitySequence(std::string_view value);
  bool PlaylistType(std::string_view value);
  bool EndList(std::string_view value);
  bool Inf(std::string_view value);
  bool ByteRange(std::string_view value);
  bool Discontinuity(std::string_view value);
  bool Key(std::string_view value);
  bool Map(std::string_view value);

  const std::optional<StationAddress> base_;
  HlsProblem problem_ = HlsProblem::kNone;
  std::size_t problem_line_ = 0;
  std::size_t line_ = 0;
  bool master_tags_ = false;
  bool media_tags_ = false;
  bool saw_version_ = false;

  HlsMaster master_;
  std::optional<HlsVariant> pending_variant_;  // an #EXT-X-STREAM-INF waiting for its URI line
  std::size_t pending_variant_line_ = 0;

  HlsMedia media_;
  bool saw_target_ = false;
  bool saw_sequence_ = false;
  bool saw_discontinuity_sequence_ = false;
  bool saw_discontinuity_ = false;
  bool saw_type_ = false;
  std::uint64_t discontinuities_ = 0;  // #EXT-X-DISCONTINUITY tags applied to segments so far
  // The tags that apply to the next URI line only.
  struct PendingSegment {
    std::optional<double> duration;  // set by #EXTINF
    std::string title;
    std::optional<RangeText> range;
    bool discontinuity = false;
  } pending_;
  // A key applies until the next key of its format. Only "identity" keys can be used; a key in
  // another format (DRM) makes the segments it covers unplayable unless an identity key covers
  // them too.
  std::shared_ptr<const HlsKey> identity_key_;
  std::shared_ptr<const HlsKey> foreign_key_;  // kUnsupported while such a key is in force
  std::shared_ptr<const HlsMap> map_;
};

const std::array<KnownTag, 32> PlaylistReader::kTags = {{
    {"#EXTM3U", TagKind::kEither, nullptr},
    {"#EXT-X-VERSION", TagKind::kEither, &PlaylistReader::Version},
    {"#EXT-X-INDEPENDENT-SEGMENTS", TagKind::kEither, nullptr},
    {"#EXT-X-START", TagKind::kEither, nullptr},
    {"#EXT-X-DEFINE", TagKind::kEither, nullptr},
    {"#EXT-X-STREAM-INF", TagKind::kMaster, &PlaylistReader::StreamInf},
    {"#EXT-X-MEDIA", TagKind::kMaster, &PlaylistReader::Media},
    {"#EXT-X-SESSION-DATA", TagKind::kMaster, &PlaylistReader::SessionData},
    {"#EXT-X-I-FRAME-STREAM-INF", TagKind::kMaster, nullptr},
    {"#EXT-X-SESSION-KEY", TagKind::kMaster, nullptr},
    {"#EXT-X-CONTENT-STEERING", TagKind::kMaster, nullptr},
    {"#EXT-X-TARGETDURATION", TagKind::kMedia, &PlaylistReader::TargetDuration},
    {"#EXT-X-MEDIA-SEQUENCE", TagKind::kMedia, &PlaylistReader::MediaSequence},
    {"#EXT-X-DISCONTINUITY-SEQUENCE", TagKind::kMedia, &PlaylistReader::DiscontinuitySequence},
    {"#EXT-X-PLAYLIST-TYPE", TagKind::kMedia, &PlaylistReader::PlaylistType},
    {"#EXT-X-ENDLIST", TagKind::kMedia, &PlaylistReader::EndList},
    {"#EXT-X-I-FRAMES-ONLY", TagKind::kMedia, nullptr},
    {"#EXTINF", TagKind::kMedia, &PlaylistReader::Inf},
    {"#EXT-X-BYTERANGE", TagKind::kMedia, &PlaylistReader::ByteRange},
    {"#EXT-X-DISCONTINUITY", TagKind::kMedia, &PlaylistReader::Discontinuity},
    {"#EXT-X-KEY", TagKind::kMedia, &PlaylistReader::Key},
    {"#EXT-X-MAP", TagKind::kMedia, &PlaylistReader::Map},
    {"#EXT-X-PROGRAM-DATE-TIME", TagKind::kMedia, nullptr},
    {"#EXT-X-DATERANGE", TagKind::kMedia, nullptr},
    {"#EXT-X-GAP", TagKind::kMedia, nullptr},
    {"#EXT-X-BITRATE", TagKind::kMedia, nullptr},
    {"#EXT-X-PART", TagKind::kMedia, nullptr},
    {"#EXT-X-PART-INF", TagKind::kMedia, nullptr},
    {"#EXT-X-SERVER-CONTROL", TagKind::kMedia, nullptr},
    {"#EXT-X-PRELOAD-HINT", TagKind::kMedia, nullptr},
    {"#EXT-X-SKIP", TagKind::kMedia, nullptr},
    {"#EXT-X-RENDITION-REPORT", TagKind::kMedia, nullptr},
}};

bool PlaylistReader::Refuse(HlsProblem problem, std::size_t line) {
  if (problem_ == HlsProblem::kNone) {
    problem_ = problem;
    problem_line_ = line;
  }
  return false;
}

bool PlaylistReader::ReadLine(std::string_view line, std::size_t number) {
  line_ = number;
  if (line.size() > kMaxHlsLineBytes) {
    return Refuse(HlsProblem::kTooLarge);
  }
  line = TrimBlanks(line);
  if (line.empty()) {
    return true;
  }
  if (line.starts_with("#EXT")) {
    return Tag(line);
  }
  if (line.starts_with('#')) {
    return true;  // a comment
  }
  return UriLine(line);
}

bool PlaylistReader::Tag(std::string_view line) {
  const std::size_t colon = line.find(':');
  const std::string_view name = line.substr(0, colon);
  const std::string_view value =
      colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
  const auto tag = std::find_if(kTags.begin(), kTags.end(),
                                [name](const KnownTag& known) { return known.name == name; });
  if (tag == kTags.end()) {
    return true;  // a tag of a later version, or of nobody's
  }
  if (tag->kind == TagKind::kMaster) {
    master_tags_ = true;
  } else if (tag->kind == TagKind::kMedia) {
    media_tags_ = true;
  }
  if (master_tags_ && media_tags_) {
    return Refuse(HlsProblem::kMixedKinds);
  }
  return tag->handler == nullptr || (this->*(tag->handler))(value);
}

std::optional<std::string> PlaylistReader::Resolve(std::string_view uri) const {
  return ResolveHlsUri(base_, uri);
}

std::shared_ptr<const HlsKey> PlaylistReader::KeyInForce() const {
  return identity_key_ ? identity_key_ : foreign_key_;
}

bool PlaylistReader::UriLine(std::string_view line) {
  if (pending_variant_) {
    const std::optional<std::string> uri = Resolve(line);
    if (!uri) {
      return Refuse(HlsProblem::kBadAddress);
    }
    if (master_.variants.size() >= kMaxHlsVariants) {
      return Refuse(HlsProblem::kTooLarge);
    }
    pending_variant_->uri = *uri;
    master_.variants.push_back(std::move(*pending_variant_));
    pending_variant_.reset();
    return true;
  }
  if (!pending_.duration) {
    return Refuse(HlsProblem::kUriWithoutTag);
  }
  const std::size_t index = media_.segments.size();
  if (index >= kMaxHlsSegments) {
    return Refuse(HlsProblem::kTooLarge);
  }
  std::optional<std::string> uri = Resolve(line);
  if (!uri) {
    return Refuse(HlsProblem::kBadAddress);
  }
  if (media_.media_sequence > kMaxNumber - index) {
    return Refuse(HlsProblem::kBadTag);
  }
  HlsSegment segment;
  segment.sequence = media_.media_sequence + index;
  if (pending_.discontinuity) {
    ++discontinuities_;
  }
  if (media_.discontinuity_sequence > kMaxNumber - discontinuities_) {
    return Refuse(HlsProblem::kBadTag);
  }
  segment.discontinuity_sequence = media_.discontinuity_sequence + discontinuities_;
  segment.discontinuity = pending_.discontinuity;
  if (pending_.range) {
    // A range without an offset goes on from the previous segment's, in the same resource.
    std::optional<std::uint64_t> offset = pending_.range->offset;
    if (!offset && index > 0) {
      const HlsSegment& previous = media_.segments.back();
      if (previous.byte_range && previous.uri == *uri) {
        offset = previous.byte_range->offset + previous.byte_range->length;
      }
    }
    if (!offset || *offset > kMaxNumber - pending_.range->length) {
      return Refuse(HlsProblem::kBadTag);
    }
    segment.byte_range = HlsByteRange{pending_.range->length, *offset};
  }
  segment.uri = std::move(*uri);
  segment.duration = *pending_.duration;
  segment.title = std::move(pending_.title);
  segment.key = KeyInForce();
  segment.map = map_;
  media_.segments.push_back(std::move(segment));
  pending_ = PendingSegment{};
  return true;
}

bool PlaylistReader::Version(std::string_view value) {
  if (saw_version_ || !ReadHlsDecimalInteger(value)) {
    return Refuse(HlsProblem::kBadTag);
  }
  saw_version_ = true;
  return true;
}

bool PlaylistReader::StreamInf(std::string_view value) {
  std::optional<HlsAttributes> attributes = HlsAttributes::Read(value);
  if (!attributes || pending_variant_) {  // the variant before has no URI line
    return Refuse(HlsProblem::kBadTag);
  }
  const std::optional<std::uint64_t> bandwidth = attributes->DecimalInteger("BANDWIDTH");
  HlsVariant variant;
  variant.average_bandwidth = attributes->DecimalInteger("AVERAGE-BANDWIDTH");
  if (const auto codecs = attributes->QuotedString("CODECS")) {
    variant.codecs = std::string(*codecs);
  }
  variant.audio_group = std::string(attributes->QuotedString("AUDIO").value_or(""));
  const bool resolution = attributes->DecimalResolution("RESOLUTION").has_value();
  const bool video_group = attributes->QuotedString("VIDEO").has_value();
  if (!bandwidth || attributes->malformed()) {
    return Refuse(HlsProblem::kBadTag);
  }
  variant.bandwidth = *bandwidth;
  variant.has_video = resolution || video_group;
  pending_variant_ = std::move(variant);
  pending_variant_line_ = line_;
  return true;
}

bool PlaylistReader::Media(std::string_view value) {
  std::optional<HlsAttributes> attributes = HlsAttributes::Read(value);
  if (!attributes) {
    return Refuse(HlsProblem::kBadTag);
  }
  const std::optional<std::string_view> type = attributes->EnumeratedString("TYPE");
  if (!type) {
    return Refuse(HlsProblem::kBadTag);
  }
  if (*type != "AUDIO") {
    return true;  // pictures and subtitles are not the player's
  }
  const std::optional<std::string_view> group = attributes->QuotedString("GROUP-ID");
  const std::optional<std::string_view> name = attributes->QuotedString("NAME");
  const std::optional<std::string_view> is_default = attributes->EnumeratedString("DEFAULT");
  const std::optional<std::string_view> autoselect = attributes->EnumeratedString("AUTOSELECT");
  const std::optional<std::string_view> uri_text = attributes->QuotedString("URI");
  if (!group || !name || attributes->malformed()) {
    return Refuse(HlsProblem::kBadTag);
  }
  const auto yes_or_no = [](const std::optional<std::string_view>& flag) {
    return !flag || *flag == "YES" || *flag == "NO";
  };
  if (!yes_or_no(is_default) || !yes_or_no(autoselect)) {
    return true;  // a value of a later version: the tag is not for this player
  }
  HlsRendition rendition{
      std::string(*group), CleanText(*name), is_default == "YES", autoselect == "YES", {}};
  if (uri_text) {
    std::optional<std::string> uri = Resolve(*uri_text);
    if (!uri) {
      return Refuse(HlsProblem::kBadAddress);
    }
    rendition.uri = std::move(*uri);
  }
  if (master_.audio.size() >= kMaxHlsVariants) {
    return Refuse(HlsProblem::kTooLarge);
  }
  master_.audio.push_back(std::move(rendition));
  return true;
}

// Session data only lends the station a name, so a tag that cannot be read is passed over.
bool PlaylistReader::SessionData(std::string_view value) {
  std::optional<HlsAttributes> attributes = HlsAttributes::Read(value);
  if (!attributes || master_.name) {
    return true;
  }
  const std::optional<std::string_view> id = attributes->QuotedString("DATA-ID");
  const std::optional<std::string_view> title = attributes->QuotedString("VALUE");
  if (id == kTitleDataId && title) {
    std::string name = CleanText(*title);
    if (!name.empty()) {
      master_.name = std::move(name);
    }
  }
  return true;
}

bool PlaylistReader::TargetDuration(std::string_view value) {
  const std::optional<std::uint64_t> seconds = ReadHlsDecimalInteger(value);
  // Zero would have the player reload without pause.
  if (saw_target_ || !seconds || *seconds == 0 || *seconds > kMaxHlsSeconds) {
    return Refuse(HlsProblem::kBadTag);
  }
  saw_target_ = true;
  media_.target_duration = *seconds;
  return true;
}

bool PlaylistReader::MediaSequence(std::string_view value) {
  const std::optional<std::uint64_t> number = ReadHlsDecimalInteger(value);
  if (saw_sequence_ || !number || !media_.segments.empty()) {
    return Refuse(HlsProblem::kBadTag);
  }
  saw_sequence_ = true;
  media_.media_sequence = *number;
  return true;
}

bool PlaylistReader::DiscontinuitySequence(std::string_view value) {
  const std::optional<std::uint64_t> number = ReadHlsDecimalInteger(value);
  if (saw_discontinuity_sequence_ || !number || !media_.segments.empty() || saw_discontinuity_) {
    return Refuse(HlsProblem::kBadTag);
  }
  saw_discontinuity_sequence_ = true;
  media_.discontinuity_sequence = *number;
  return true;
}

bool PlaylistReader::PlaylistType(std::string_view value) {
  if (saw_type_) {
    return Refuse(HlsProblem::kBadTag);
  }
  saw_type_ = true;
  if (value == "VOD") {
    media_.type = HlsPlaylistType::kVod;
  } else if (value == "EVENT") {
    media_.type = HlsPlaylistType::kEvent;
  }
  return true;
}

bool PlaylistReader::EndList(std::string_view) {
  media_.ended = true;
  return true;
}

bool PlaylistReader::Inf(std::string_view value) {
  const std::size_t comma = value.find(',');
  const std::optional<double> duration = ReadHlsDecimalFloat(TrimBlanks(value.substr(0, comma)));
  if (!duration || *duration > static_cast<double>(kMaxHlsSeconds)) {
    return Refuse(HlsProblem::kBadTag);
  }
  pending_.duration = duration;
  pending_.title =
      comma == std::string_view::npos ? std::string() : CleanText(value.substr(comma + 1));
  return true;
}

bool PlaylistReader::ByteRange(std::string_view value) {
  pending_.range = ReadRange(value);
  return pending_.range ? true : Refuse(HlsProblem::kBadTag);
}

bool PlaylistReader::Discontinuity(std::string_view) {
  pending_.discontinuity = true;
  saw_discontinuity_ = true;
  return true;
}

bool PlaylistReader::Key(std::string_view value) {
  std::optional<HlsAttributes> attributes = HlsAttributes::Read(value);
  if (!attributes) {
    return Refuse(HlsProblem::kBadTag);
  }
  const std::optional<std::string_view> method = attributes->EnumeratedString("METHOD");
  const std::optional<std::string_view> format = attributes->QuotedString("KEYFORMAT");
  const std::optional<std::string_view> uri_text = attributes->QuotedString("URI");
  const auto iv = attributes->Hex128("IV");
  if (!method || attributes->malformed()) {
    return Refuse(HlsProblem::kBadTag);
  }
  if (*method == "NONE") {
    identity_key_.reset();
    foreign_key_.reset();
    return true;
  }
  if (format && *format != "identity") {
    foreign_key_ = std::make_shared<const HlsKey>(HlsKey{HlsKeyMethod::kUnsupported, {}, {}});
    return true;
  }
  HlsKey key;
  if (*method == "AES-128") {
    if (!uri_text) {
      return Refuse(HlsProblem::kBadTag);
    }
    std::optional<std::string> uri = Resolve(*uri_text);
    if (!uri) {
      return Refuse(HlsProblem::kBadAddress);
    }
    key.uri = std::move(*uri);
    key.iv = iv;
  } else {
    key.method = HlsKeyMethod::kUnsupported;
  }
  identity_key_ = std::make_shared<const HlsKey>(std::move(key));
  return true;
}

bool PlaylistReader::Map(std::string_view value) {
  std::optional<HlsAttributes> attributes = HlsAttributes::Read(value);
  if (!attributes) {
    return Refuse(HlsProblem::kBadTag);
  }
  const std::optional<std::string_view> uri_text = attributes->QuotedString("URI");
  const std::optional<std::string_view> range_text = attributes->QuotedString("BYTERANGE");
  if (!uri_text || attributes->malformed()) {
    return Refuse(HlsProblem::kBadTag);
  }
  HlsMap map;
  if (range_text) {
    // No segment comes before a map to go on from: its range names its offset.
    const std::optional<RangeText> range = ReadRange(*range_text);
    if (!range || !range->offset) {
      return Refuse(HlsProblem::kBadTag);
    }
    map.byte_range = HlsByteRange{range->length, *range->offset};
  }
  map.key = KeyInForce();
  // An initialization section has no media sequence number to stand in for the IV.
  if (map.key && map.key->method == HlsKeyMethod::kAes128 && !map.key->iv) {
    return Refuse(HlsProblem::kBadTag);
  }
  std::optional<std::string> uri = Resolve(*uri_text);
  if (!uri) {
    return Refuse(HlsProblem::kBadAddress);
  }
  map.uri = std::move(*uri);
  map_ = std::make_shared<const HlsMap>(std::move(map));
  return true;
}

HlsParseResult PlaylistReader::Finish() {
  HlsParseResult result;
  if (problem_ == HlsProblem::kNone && master_tags_) {
    if (pending_variant_) {
      Refuse(HlsProblem::kBadTag, pending_variant_line_);
    } else if (master_.variants.empty()) {
      Refuse(HlsProblem::kNoVariants, 0);
    }
  } else if (problem_ == HlsProblem::kNone && !saw_target_) {
    Refuse(HlsProblem::kNoTargetDuration, 0);
  }
  result.problem = problem_;
  result.line = problem_line_;
  if (problem_ != HlsProblem::kNone) {
    return result;
  }
  if (master_tags_) {
    result.playlist = std::move(master_);
  } else {
    result.playlist = std::move(media_);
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
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
      }
      if (line != kHeader) {
        reader.Refuse(HlsProblem::kNotAPlaylist, 1);
        break;
      }
      continue;
    }
    if (!reader.ReadLine(line, number)) {
      break;
    }
  }
  if (number == 0) {
    reader.Refuse(HlsProblem::kNotAPlaylist, 0);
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
