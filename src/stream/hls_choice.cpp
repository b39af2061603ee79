/*
 * Decides, from playlists already read and from the start of an answer, what an HLS stream plays.
 * LooksLikeHls tells whether the answer is HLS at all, ChooseVariant picks a playlist from a
 * master, LiveStartIndex picks the first segment of a media playlist, and NewSegments picks what a
 * reload adds. They keep no state between calls: the caller carries the measured rate and the last
 * sequence number from one call to the next. Codec strings are judged by ReadCodecs, and the AUDIO
 * group of the chosen variant is looked up by AudioRendition.
 */
#include "stream/hls_choice.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/text_convert.h"
#include "stream/hls_attributes.h"

namespace kestrune {
namespace {

constexpr std::array<std::string_view, 3> kHlsContentTypes = {
    "application/vnd.apple.mpegurl", "application/x-mpegurl", "audio/mpegurl"};

constexpr std::array<std::string_view, 14> kVideoCodecs = {"avc1", "avc3", "hvc1", "hev1", "dvh1",
                                                           "dvhe", "dva1", "dvav", "vp08", "vp09",
                                                           "av01", "mp4v", "vvc1", "vvi1"};
constexpr std::array<std::string_view, 2> kTextCodecs = {"wvtt", "stpp"};

// Durations are sums of decimals: a millisecond short of three target durations is enough.
constexpr double kStartSlackSeconds = 0.001;
constexpr std::uint64_t kLiveEdgeTargets = 3;

enum class BodyVerdict { kUnknown, kHls, kNotHls };

BodyVerdict ReadBody(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
  }
  constexpr std::string_view kHeader = "#EXTM3U";
  if (bytes.size() < kHeader.size()) {
    // A body shorter than the header stays undecided while it could still grow into it: "#EXT" or
    // no bytes at all. "ID3" is decided at once.
    return kHeader.starts_with(bytes) ? BodyVerdict::kUnknown : BodyVerdict::kNotHls;
  }
  if (!bytes.starts_with(kHeader)) {
    return BodyVerdict::kNotHls;
  }
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = TrimBlanks(bytes.substr(0, end));
    // Tested before the check for a cut line, because the prefix is enough: a body that stops at
    // "#EXT-X-VER" is already known to be HLS.
    if (line.starts_with("#EXT-X-")) {
      return BodyVerdict::kHls;
    }
    if (end == std::string_view::npos) {
      break;  // a line cut short may still turn out to be anything
    }
    if (!line.empty() && !line.starts_with('#')) {
      return BodyVerdict::kNotHls;  // an address before any HLS tag: a plain M3U
    }
    // The break above has dealt with a missing line end, so end + 1 is within the bytes.
    bytes.remove_prefix(end + 1);
  }
  return BodyVerdict::kUnknown;
}

struct CodecNeeds {
  bool decodable = true;  // every audio codec named is one the decoders play
  bool pictures = false;
};

// What a variant's CODECS ask of the player; no CODECS (or an empty one) asks nothing.
CodecNeeds ReadCodecs(std::string_view codecs, const HlsDecoders& decoders) {
  CodecNeeds needs;
  bool audio = false;
  while (!codecs.empty()) {
    const std::size_t comma = codecs.find(',');
    const std::string codec = ToAsciiLower(TrimBlanks(codecs.substr(0, comma)));
    codecs = comma == std::string_view::npos ? std::string_view{} : codecs.substr(comma + 1);
    if (codec.empty()) {
      continue;
    }
    // "avc1.64001f" gives "avc1"; a codec without a dot is its own family. The view points into
    // codec, which lives for this turn of the loop.
    const std::string_view family = std::string_view(codec).substr(0, codec.find('.'));
    if (std::find(kVideoCodecs.begin(), kVideoCodecs.end(), family) != kVideoCodecs.end()) {
      needs.pictures = true;
      continue;
    }
    if (std::find(kTextCodecs.begin(), kTextCodecs.end(), family) != kTextCodecs.end()) {
      // Text counts neither as sound nor as pictures, so a variant that names "wvtt" alone remains
      // decodable.
      continue;
    }
    audio = true;
    // "mp4a.40.N": MPEG-4 audio object type N, written "2" or "02".
    const std::optional<std::uint64_t> object_type =
        codec.starts_with("mp4a.40.") ? ReadHlsDecimalInteger(codec.substr(8)) : std::nullopt;
    // An empty optional equals no number, so "ac-3" ends up neither aac nor mp3. One such codec
    // makes the variant undecodable, even next to one the player has.
    const bool aac = object_type == 2u || object_type == 5u || object_type == 29u;
    const bool mp3 = object_type == 34u || codec == "mp3";
    needs.decodable = needs.decodable && ((aac && decoders.aac) || (mp3 && decoders.mp3));
  }
  // Pictures alone, with the sound in no codec named, leave nothing to hear.
  needs.decodable = needs.decodable && (audio || !needs.pictures);
  return needs;
}

// One pass finds all three ranks: a default rendition returns at once, while the first autoselect
// and the first of the group are remembered in case no default follows. Null when the variant
// names no group or no rendition is in it. The pointer is into master.audio.
const HlsRendition* AudioRendition(const HlsMaster& master, const std::string& group) {
  const HlsRendition* first = nullptr;
  const HlsRendition* autoselect = nullptr;
  for (const HlsRendition& rendition : master.audio) {
    if (group.empty() || rendition.group_id != group) {
      continue;
    }
    if (rendition.is_default) {
      return &rendition;
    }
    if (rendition.autoselect && autoselect == nullptr) {
      autoselect = &rendition;
    }
    if (first == nullptr) {
      first = &rendition;
    }
  }
  return autoselect != nullptr ? autoselect : first;
}

}  // namespace

bool LooksLikeHls(std::string_view address_path, std::string_view content_type,
                  std::string_view first_bytes) {
  switch (ReadBody(first_bytes)) {
    case BodyVerdict::kHls:
      return true;
    case BodyVerdict::kNotHls:
      return false;
    case BodyVerdict::kUnknown:
      break;
  }
  // The query goes first, so "/live.m3u8?id=1" is judged as "/live.m3u8". The size test keeps the
  // subtraction from wrapping on paths under 5 characters.
  const std::string_view path = address_path.substr(0, address_path.find_first_of("?#"));
  if (path.size() >= 5 && EqualsIgnoreAsciiCase(path.substr(path.size() - 5), ".m3u8")) {
    return true;
  }
  const std::string_view type = TrimBlanks(content_type.substr(0, content_type.find(';')));
  return std::any_of(kHlsContentTypes.begin(), kHlsContentTypes.end(),
                     [type](std::string_view known) { return EqualsIgnoreAsciiCase(type, known); });
}

std::optional<HlsVariantChoice> ChooseVariant(const HlsMaster& master, const HlsDecoders& decoders,
                                              std::uint64_t measured_bits_per_second) {
  // Candidates without pictures first; the others only when there is none.
  std::array<std::vector<std::size_t>, 2> candidates;
  for (std::size_t i = 0; i < master.variants.size(); ++i) {
    const HlsVariant& variant = master.variants[i];
    // Missing CODECS become an empty string, for which ReadCodecs reports decodable and no
    // pictures. The temporary string ends with this statement, which is fine as CodecNeeds keeps
    // no view of it.
    const CodecNeeds needs = ReadCodecs(variant.codecs.value_or(""), decoders);
    if (needs.decodable) {
      // The condition covers both operands of the "or": either sign of pictures sends the variant
      // to list 1. Indexes are added in playlist order, which the choice between equal bandwidths
      // relies on.
      candidates[variant.has_video || needs.pictures ? 1 : 0].push_back(i);
    }
  }
  // Bandwidth is weighed within one list only: a variant without pictures is taken even if it
  // exceeds the measured rate and one with pictures would fit.
  const std::vector<std::size_t>& pool = candidates[0].empty() ? candidates[1] : candidates[0];
  if (pool.empty()) {
    return std::nullopt;
  }
  const auto bandwidth = [&master](std::size_t i) { return master.variants[i].bandwidth; };
  std::optional<std::size_t> chosen;
  if (measured_bits_per_second > 0) {
    for (const std::size_t i : pool) {
      // With 64000, 128000 and 256000 on offer, a rate of 200000 takes 128000, and a rate of 32000
      // takes none, which leaves the lowest to the step below. The strict comparison keeps the
      // first of equals.
      if (bandwidth(i) <= measured_bits_per_second &&
          (!chosen || bandwidth(i) > bandwidth(*chosen))) {
        chosen = i;
      }
    }
  }
  if (!chosen) {
    chosen = *std::min_element(pool.begin(), pool.end(), [&](std::size_t a, std::size_t b) {
      return bandwidth(a) < bandwidth(b);
    });
  }
  const HlsVariant& variant = master.variants[*chosen];
  const HlsRendition* audio = AudioRendition(master, variant.audio_group);
  // The rendition is picked before its URI is looked at, so a default one without a URI means the
  // variant's own playlist, even when another in the group has a URI.
  return HlsVariantChoice{*chosen,
                          audio != nullptr && !audio->uri.empty() ? audio->uri : variant.uri};
}

std::size_t LiveStartIndex(const HlsMedia& media) {
  if (media.ended || media.type == HlsPlaylistType::kVod || media.type == HlsPlaylistType::kEvent) {
    return 0;
  }
  const double wanted =
      static_cast<double>(kLiveEdgeTargets * media.target_duration) - kStartSlackSeconds;
  double tail = 0;
  // Counts down from the last segment to 0 and is not entered for an empty playlist. With a target
  // of 10, wanted is 29.999: ten segments of 10 seconds reach it at index 7, while ten of 9.97
  // have 29.91 there and go on to index 6.
  for (std::size_t i = media.segments.size(); i-- > 0;) {
    tail += media.segments[i].duration;
    if (tail >= wanted) {
      return i;
    }
  }
  return 0;
}

HlsReloadNews NewSegments(std::uint64_t previous_last_sequence, const HlsMedia& reloaded) {
  HlsReloadNews news;
  // Without this test the largest number plus one would wrap to 0 and every segment would look
  // new.
  if (previous_last_sequence == std::numeric_limits<std::uint64_t>::max() ||
      reloaded.segments.empty()) {
    return news;
  }
  const std::uint64_t next = previous_last_sequence + 1;
  std::size_t start = 0;
  // After 41 the next is 42. A reload starting at 45 has lost 42 to 44, so all of it is new,
  // behind a gap.
  if (reloaded.media_sequence > next) {
    news.gap = true;
  } else {
    // Cannot go below zero in this branch. A reload starting at 40 has played = 2, so it adds from
    // index 2, which is 42. A stale one starting at 10 with 5 segments has played = 32, past its
    // end, and adds nothing.
    const std::uint64_t played = next - reloaded.media_sequence;
    if (played >= reloaded.segments.size()) {
      return news;
    }
    start = static_cast<std::size_t>(played);
  }
  news.segments.assign(reloaded.segments.begin() + static_cast<std::ptrdiff_t>(start),
                       reloaded.segments.end());
  return news;
}

}  // namespace kestrune
