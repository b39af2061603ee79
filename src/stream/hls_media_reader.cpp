/*
 * Builds an HlsMedia from the lines of a media playlist, given in order through Tag and Uri. Tags
 * act in three ways: some set values of the whole playlist in media_, some describe the next
 * segment and gather in pending_, and keys and maps stay in force until another tag changes them.
 * Uri closes a segment by joining all three, then empties pending_. The saw_ flags record what has
 * been met, because a value alone cannot tell an absent tag from one that says 0. Finish refuses a
 * playlist that gave no target duration.
 */
#include "stream/hls_media_reader.h"

#include <array>
#include <limits>

#include "platform/text_convert.h"
#include "stream/hls_attributes.h"
#include "stream/hls_uri.h"

namespace kestrune {
namespace {

// Sums are tested as a > kMaxNumber - b before adding, because an unsigned sum that is too large
// would wrap to a small number unnoticed.
constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// Reads "length" or "length@offset": "500@1000" is 500 bytes from 1000, and "500" leaves the
// offset empty for the caller to settle. "500@" is refused, as is a length of 0.
std::optional<HlsMediaReader::Range> HlsMediaReader::ReadRange(std::string_view text) {
  const std::size_t at = text.find('@');
  const std::optional<std::uint64_t> length = ReadHlsDecimalInteger(text.substr(0, at));
  if (!length || *length == 0) {
    return std::nullopt;
  }
  Range range{*length, std::nullopt};
  if (at != std::string_view::npos) {
    range.offset = ReadHlsDecimalInteger(text.substr(at + 1));
    if (!range.offset || *range.offset > kMaxNumber - *length) {
      return std::nullopt;
    }
  }
  return range;
}

HlsProblem HlsMediaReader::Tag(std::string_view name, std::string_view value) {
  if (name == "#EXTINF") {
    return Inf(value);
  }
  if (name == "#EXT-X-BYTERANGE") {
    return ByteRange(value);
  }
  if (name == "#EXT-X-DISCONTINUITY") {
    // The two flags live differently: the pending one goes with the next segment, the other stays
    // set for the check in DiscontinuitySequence. Repeated tags before one segment count once.
    pending_.discontinuity = true;
    saw_discontinuity_ = true;
    return HlsProblem::kNone;
  }
  if (name == "#EXT-X-KEY") {
    return Key(value);
  }
  if (name == "#EXT-X-MAP") {
    return Map(value);
  }
  if (name == "#EXT-X-TARGETDURATION") {
    return TargetDuration(value);
  }
  if (name == "#EXT-X-MEDIA-SEQUENCE") {
    return MediaSequence(value);
  }
  if (name == "#EXT-X-DISCONTINUITY-SEQUENCE") {
    return DiscontinuitySequence(value);
  }
  if (name == "#EXT-X-PLAYLIST-TYPE") {
    return PlaylistType(value);
  }
  if (name == "#EXT-X-ENDLIST") {
    media_.ended = true;
  }
  return HlsProblem::kNone;
}

// An identity key outranks one of another format, so a playlist that offers both kinds uses the
// identity key whichever tag came last. Null means the segments are not encrypted.
std::shared_ptr<const HlsKey> HlsMediaReader::KeyInForce() const {
  return identity_key_ ? identity_key_ : foreign_key_;
}

HlsProblem HlsMediaReader::Uri(std::string_view line) {
  // The duration doubles as the sign that #EXTINF was met since the last address.
  if (!pending_.duration) {
    return HlsProblem::kUriWithoutTag;
  }
  const std::size_t index = media_.segments.size();
  if (index >= kMaxHlsSegments) {
    return HlsProblem::kTooLarge;
  }
  std::optional<std::string> uri = ResolveHlsUri(base_, line);
  if (!uri) {
    return HlsProblem::kBadAddress;
  }
  if (media_.media_sequence > kMaxNumber - index) {
    return HlsProblem::kBadTag;
  }
  HlsSegment segment;
  segment.sequence = media_.media_sequence + index;
  if (pending_.discontinuity) {
    // Raised before the number is taken, so the marked segment already has the new one: with a
    // start of 5 and a mark before the third segment, the numbers are 5, 5, 6.
    ++discontinuities_;
  }
  if (media_.discontinuity_sequence > kMaxNumber - discontinuities_) {
    return HlsProblem::kBadTag;
  }
  segment.discontinuity_sequence = media_.discontinuity_sequence + discontinuities_;
  segment.discontinuity = pending_.discontinuity;
  if (pending_.range) {
    // A range without an offset goes on from the previous segment's, in the same resource.
    std::optional<std::uint64_t> offset = pending_.range->offset;
    // After 500 bytes at 1000 the next range starts at 1500. That holds only if the previous
    // segment has a range and the same resolved address; otherwise the offset stays empty and the
    // tag is refused.
    if (!offset && index > 0) {
      const HlsSegment& previous = media_.segments.back();
      if (previous.byte_range && previous.uri == *uri) {
        offset = previous.byte_range->offset + previous.byte_range->length;
      }
    }
    if (!offset || *offset > kMaxNumber - pending_.range->length) {
      return HlsProblem::kBadTag;
    }
    segment.byte_range = HlsByteRange{pending_.range->length, *offset};
  }
  // Moved only now, as the comparison with the previous address above still needed it.
  segment.uri = std::move(*uri);
  segment.duration = *pending_.duration;
  segment.title = std::move(pending_.title);
  segment.key = KeyInForce();
  segment.map = map_;
  media_.segments.push_back(std::move(segment));
  // Keeps the title, range and discontinuity from passing on to the next segment, which must bring
  // its own #EXTINF.
  pending_ = PendingSegment{};
  return HlsProblem::kNone;
}

HlsProblem HlsMediaReader::TargetDuration(std::string_view value) {
  const std::optional<std::uint64_t> seconds = ReadHlsDecimalInteger(value);
  // Zero would have the player reload without pause.
  if (saw_target_ || !seconds || *seconds == 0 || *seconds > kMaxHlsSeconds) {
    return HlsProblem::kBadTag;
  }
  saw_target_ = true;
  media_.target_duration = *seconds;
  return HlsProblem::kNone;
}

HlsProblem HlsMediaReader::MediaSequence(std::string_view value) {
  const std::optional<std::uint64_t> number = ReadHlsDecimalInteger(value);
  // Uri numbers each segment as it arrives, so a start number given after the first one would come
  // too late.
  if (saw_sequence_ || !number || !media_.segments.empty()) {
    return HlsProblem::kBadTag;
  }
  saw_sequence_ = true;
  media_.media_sequence = *number;
  return HlsProblem::kNone;
}

HlsProblem HlsMediaReader::DiscontinuitySequence(std::string_view value) {
  const std::optional<std::uint64_t> number = ReadHlsDecimalInteger(value);
  // A discontinuity met earlier is refused as well, even with no segment yet: the start number has
  // to be known before counting begins.
  if (saw_discontinuity_sequence_ || !number || !media_.segments.empty() || saw_discontinuity_) {
    return HlsProblem::kBadTag;
  }
  saw_discontinuity_sequence_ = true;
  media_.discontinuity_sequence = *number;
  return HlsProblem::kNone;
}

HlsProblem HlsMediaReader::PlaylistType(std::string_view value) {
  if (saw_type_) {
    return HlsProblem::kBadTag;
  }
  // Set before the value is judged, so a second tag is refused even when the first had an unknown
  // type.
  saw_type_ = true;
  if (value == "VOD") {
    media_.type = HlsPlaylistType::kVod;
  } else if (value == "EVENT") {
    media_.type = HlsPlaylistType::kEvent;
  }
  return HlsProblem::kNone;  // a type of a later version reads as live
}

HlsProblem HlsMediaReader::Inf(std::string_view value) {
  const std::size_t comma = value.find(',');
  // Only the first comma divides: "9.97,News, live" gives 9.97 and the title "News, live". "10"
  // without a comma is accepted with an empty title.
  const std::optional<double> duration = ReadHlsDecimalFloat(TrimBlanks(value.substr(0, comma)));
  if (!duration || *duration > static_cast<double>(kMaxHlsSeconds)) {
    return HlsProblem::kBadTag;
  }
  pending_.duration = duration;
  pending_.title =
      comma == std::string_view::npos ? std::string() : ReadHlsText(value.substr(comma + 1));
  return HlsProblem::kNone;
}

HlsProblem HlsMediaReader::ByteRange(std::string_view value) {
  pending_.range = ReadRange(value);
  return pending_.range ? HlsProblem::kNone : HlsProblem::kBadTag;
}

HlsProblem HlsMediaReader::Key(std::string_view value) {
  std::optional<HlsAttributes> attributes = HlsAttributes::Read(value);
  if (!attributes) {
    return HlsProblem::kBadTag;
  }
  const std::optional<std::string_view> method = attributes->EnumeratedString("METHOD");
  const std::optional<std::string_view> format = attributes->QuotedString("KEYFORMAT");
  const std::optional<std::string_view> uri_text = attributes->QuotedString("URI");
  const auto iv = attributes->Hex128("IV");
  if (!method || attributes->malformed()) {
    return HlsProblem::kBadTag;
  }
  // Both slots must be emptied, or KeyInForce would go on giving the one left behind.
  if (*method == "NONE") {
    identity_key_.reset();
    foreign_key_.reset();
    return HlsProblem::kNone;
  }
  if (format && *format != "identity") {
    // Fills the foreign slot alone, so an identity key already in force stays in use. The method
    // and address of such a key are not looked at.
    foreign_key_ = std::make_shared<const HlsKey>(HlsKey{HlsKeyMethod::kUnsupported, {}, {}});
    return HlsProblem::kNone;
  }
  HlsKey key;
  if (*method == "AES-128") {
    if (!uri_text) {
      return HlsProblem::kBadTag;
    }
    std::optional<std::string> uri = ResolveHlsUri(base_, *uri_text);
    if (!uri) {
      return HlsProblem::kBadAddress;
    }
    key.uri = std::move(*uri);
    // Empty when the tag has no IV, which a map encrypted with this key does not accept.
    key.iv = iv;
  } else {
    // SAMPLE-AES or a method not known: its address (often not http) is never asked for.
    key.method = HlsKeyMethod::kUnsupported;
  }
  // A new object each time: segments and maps read earlier keep the key that was in force for
  // them.
  identity_key_ = std::make_shared<const HlsKey>(std::move(key));
  return HlsProblem::kNone;
}

HlsProblem HlsMediaReader::Map(std::string_view value) {
  std::optional<HlsAttributes> attributes = HlsAttributes::Read(value);
  if (!attributes) {
    return HlsProblem::kBadTag;
  }
  const std::optional<std::string_view> uri_text = attributes->QuotedString("URI");
  const std::optional<std::string_view> range_text = attributes->QuotedString("BYTERANGE");
  if (!uri_text || attributes->malformed()) {
    return HlsProblem::kBadTag;
  }
  HlsMap map;
  if (range_text) {
    // No segment comes before a map to go on from: its range names its offset.
    const std::optional<Range> range = ReadRange(*range_text);
    if (!range || !range->offset) {
      return HlsProblem::kBadTag;
    }
    map.byte_range = HlsByteRange{range->length, *range->offset};
  }
  // Taken when the tag is met, so a key meant for the map must come before it; later key tags do
  // not change this map.
  map.key = KeyInForce();
  // An initialization section has no media sequence number to stand in for the IV.
  if (map.key && map.key->method == HlsKeyMethod::kAes128 && !map.key->iv) {
    return HlsProblem::kBadTag;
  }
  std::optional<std::string> uri = ResolveHlsUri(base_, *uri_text);
  if (!uri) {
    return HlsProblem::kBadAddress;
  }
  map.uri = std::move(*uri);
  map_ = std::make_shared<const HlsMap>(std::move(map));
  return HlsProblem::kNone;
}

// A playlist with a target duration and no segments passes; LiveStartIndex and NewSegments both
// allow for that.
HlsProblem HlsMediaReader::Finish() const {
  return saw_target_ ? HlsProblem::kNone : HlsProblem::kNoTargetDuration;
}

}  // namespace kestrune
