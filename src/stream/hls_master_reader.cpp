/*
 * Builds an HlsMaster from the lines of a master playlist. The caller passes tags to Tag and
 * address lines to Uri, then asks Finish for the verdict before it takes the result.
 * #EXT-X-STREAM-INF and its address belong together: StreamInf parks a variant in pending_, and
 * Uri completes it and moves it into the list. Renditions and the title come from single tags and
 * go straight into master_.
 */
#include "stream/hls_master_reader.h"

#include "stream/hls_attributes.h"
#include "stream/hls_uri.h"

namespace kestrune {
namespace {

// The session data that names the presentation, as players and packagers write it.
constexpr std::string_view kTitleDataId = "com.apple.hls.title";

}  // namespace

HlsProblem HlsMasterReader::Tag(std::string_view name, std::string_view value, std::size_t line) {
  if (name == "#EXT-X-STREAM-INF") {
    return StreamInf(value, line);
  }
  if (name == "#EXT-X-MEDIA") {
    return Media(value);
  }
  if (name == "#EXT-X-SESSION-DATA") {
    SessionData(value);
  }
  return HlsProblem::kNone;
}

// Call only while WaitsForUri() is true, since pending_ is used without a check. After a failure
// the variant is still pending.
HlsProblem HlsMasterReader::Uri(std::string_view line) {
  std::optional<std::string> uri = ResolveHlsUri(base_, line);
  if (!uri) {
    return HlsProblem::kBadAddress;
  }
  if (master_.variants.size() >= kMaxHlsVariants) {
    return HlsProblem::kTooLarge;
  }
  pending_->uri = std::move(*uri);
  master_.variants.push_back(std::move(*pending_));
  // Moving the value out leaves the optional engaged. Without the reset WaitsForUri() would stay
  // true and the next #EXT-X-STREAM-INF would be refused.
  pending_.reset();
  return HlsProblem::kNone;
}

HlsProblem HlsMasterReader::StreamInf(std::string_view value, std::size_t line) {
  std::optional<HlsAttributes> attributes = HlsAttributes::Read(value);
  if (!attributes || pending_) {  // the variant before has no URI line
    return HlsProblem::kBadTag;
  }
  const std::optional<std::uint64_t> bandwidth = attributes->DecimalInteger("BANDWIDTH");
  HlsVariant variant;
  variant.average_bandwidth = attributes->DecimalInteger("AVERAGE-BANDWIDTH");
  if (const auto codecs = attributes->QuotedString("CODECS")) {
    variant.codecs = std::string(*codecs);
  }
  variant.audio_group = std::string(attributes->QuotedString("AUDIO").value_or(""));
  // Whether the attribute is there is all that matters; the width and height are not kept.
  const bool resolution = attributes->DecimalResolution("RESOLUTION").has_value();
  const bool video_group = attributes->QuotedString("VIDEO").has_value();
  // Asked after the last getter, so that a wrong form in an optional attribute counts too:
  // AVERAGE-BANDWIDTH=high refuses the tag although it may be left out.
  if (!bandwidth || attributes->malformed()) {
    return HlsProblem::kBadTag;
  }
  variant.bandwidth = *bandwidth;
  variant.has_video = resolution || video_group;
  pending_ = std::move(variant);
  pending_line_ = line;
  return HlsProblem::kNone;
}

HlsProblem HlsMasterReader::Media(std::string_view value) {
  std::optional<HlsAttributes> attributes = HlsAttributes::Read(value);
  if (!attributes) {
    return HlsProblem::kBadTag;
  }
  const std::optional<std::string_view> type = attributes->EnumeratedString("TYPE");
  if (!type) {
    return HlsProblem::kBadTag;
  }
  // Decided before the other attributes are read, so a fault in the values of a video or subtitle
  // rendition does not refuse the playlist.
  if (*type != "AUDIO") {
    return HlsProblem::kNone;  // pictures and subtitles are not the player's
  }
  const std::optional<std::string_view> group = attributes->QuotedString("GROUP-ID");
  const std::optional<std::string_view> name = attributes->QuotedString("NAME");
  const std::optional<std::string_view> is_default = attributes->EnumeratedString("DEFAULT");
  const std::optional<std::string_view> autoselect = attributes->EnumeratedString("AUTOSELECT");
  const std::optional<std::string_view> uri_text = attributes->QuotedString("URI");
  if (!group || !name || attributes->malformed()) {
    return HlsProblem::kBadTag;
  }
  const auto yes_or_no = [](const std::optional<std::string_view>& flag) {
    return !flag || *flag == "YES" || *flag == "NO";
  };
  if (!yes_or_no(is_default) || !yes_or_no(autoselect)) {
    return HlsProblem::kNone;  // a value of a later version: the tag is not for this player
  }
  // A flag that is absent compares unequal to "YES" and so reads as no. The URI starts empty, and
  // stays so without a URI attribute: ChooseVariant then falls back to the variant's own playlist.
  HlsRendition rendition{
      std::string(*group), ReadHlsText(*name), is_default == "YES", autoselect == "YES", {}};
  if (uri_text) {
    std::optional<std::string> uri = ResolveHlsUri(base_, *uri_text);
    if (!uri) {
      return HlsProblem::kBadAddress;
    }
    rendition.uri = std::move(*uri);
  }
  if (master_.audio.size() >= kMaxHlsVariants) {
    return HlsProblem::kTooLarge;
  }
  master_.audio.push_back(std::move(rendition));
  return HlsProblem::kNone;
}

// Session data only lends the station a name, so a tag that cannot be read is passed over.
void HlsMasterReader::SessionData(std::string_view value) {
  std::optional<HlsAttributes> attributes = HlsAttributes::Read(value);
  // The first usable title wins; later ones are not read.
  if (!attributes || master_.name) {
    return;
  }
  const std::optional<std::string_view> id = attributes->QuotedString("DATA-ID");
  const std::optional<std::string_view> title = attributes->QuotedString("VALUE");
  if (id == kTitleDataId && title) {
    std::string name = ReadHlsText(*title);
    // A title with nothing left after cleaning does not take the place, so a later tag can still
    // give the name.
    if (!name.empty()) {
      master_.name = std::move(name);
    }
  }
}

HlsProblem HlsMasterReader::Finish() const {
  // Comes first, so a lone #EXT-X-STREAM-INF without an address is reported as a bad tag, not as a
  // playlist without variants.
  if (pending_) {
    return HlsProblem::kBadTag;
  }
  return master_.variants.empty() ? HlsProblem::kNoVariants : HlsProblem::kNone;
}

}  // namespace kestrune
