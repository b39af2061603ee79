#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "platform/text_convert.h"
#include "stream/hls_choice.h"
#include "stream/hls_playlist.h"
#include "stream/hls_uri.h"
#include "stream/station_address.h"

namespace {

using kestrune::HlsMaster;
using kestrune::HlsMedia;
using kestrune::HlsSegment;

constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// An address the player can ask for: http:// or https://, printable ASCII, split as written, and
// already in the form the resolver gives.
void CheckAddress(const std::string& uri) {
  const bool secure = uri.starts_with("https://");
  Check(secure || uri.starts_with("http://"));
  Check(std::all_of(uri.begin(), uri.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F;
  }));
  const auto split = kestrune::SplitStationAddress(uri);
  Check(split && !split->host.empty() && split->secure == secure);
  Check(kestrune::ResolveHlsUri(std::nullopt, uri) == uri);
}

void CheckText(const std::string& text) {
  Check(kestrune::IsValidUtf8(text));
  Check(std::none_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }));
}

void CheckMaster(const HlsMaster& master, std::size_t size) {
  Check(!master.variants.empty() && master.variants.size() <= kestrune::kMaxHlsVariants);
  Check(master.audio.size() <= kestrune::kMaxHlsVariants);
  for (const kestrune::HlsVariant& variant : master.variants) {
    CheckAddress(variant.uri);
  }
  for (const kestrune::HlsRendition& rendition : master.audio) {
    CheckText(rendition.name);
    if (!rendition.uri.empty()) {
      CheckAddress(rendition.uri);
    }
  }
  if (master.name) {
    Check(!master.name->empty());
    CheckText(*master.name);
  }
  const kestrune::HlsDecoders decoders{(size & 1) != 0, (size & 2) != 0};
  constexpr std::array<std::uint64_t, 5> kRates = {0, 64000, 128000, 1000000, kMaxNumber};
  const auto choice = kestrune::ChooseVariant(master, decoders, kRates[(size / 4) % kRates.size()]);
  if (choice) {
    Check(choice->variant < master.variants.size());
    const bool own = choice->playlist_uri == master.variants[choice->variant].uri;
    Check(own || std::any_of(master.audio.begin(), master.audio.end(),
                             [&](const auto& r) { return r.uri == choice->playlist_uri; }));
  }
}

void CheckSegment(const HlsSegment& segment) {
  CheckAddress(segment.uri);
  CheckText(segment.title);
  Check(std::isfinite(segment.duration) && segment.duration >= 0 &&
        segment.duration <= static_cast<double>(kestrune::kMaxHlsSeconds));
  if (segment.byte_range) {
    Check(segment.byte_range->length > 0 &&
          segment.byte_range->offset <= kMaxNumber - segment.byte_range->length);
  }
  if (segment.key) {
    const bool aes = segment.key->method == kestrune::HlsKeyMethod::kAes128;
    if (aes) {
      CheckAddress(segment.key->uri);
    } else {
      Check(segment.key->uri.empty());
    }
  }
  if (segment.map) {
    CheckAddress(segment.map->uri);
    if (segment.map->key && segment.map->key->method == kestrune::HlsKeyMethod::kAes128) {
      Check(segment.map->key->iv.has_value());
    }
  }
}

void CheckMedia(const HlsMedia& media, std::size_t size) {
  Check(media.target_duration >= 1 && media.target_duration <= kestrune::kMaxHlsSeconds);
  Check(media.segments.size() <= kestrune::kMaxHlsSegments);
  std::uint64_t discontinuity_sequence = media.discontinuity_sequence;
  for (std::size_t i = 0; i < media.segments.size(); ++i) {
    const HlsSegment& segment = media.segments[i];
    CheckSegment(segment);
    // Sequence numbers go up by one; the discontinuity sequence by one at each discontinuity.
    Check(segment.sequence == media.media_sequence + i);
    discontinuity_sequence += segment.discontinuity ? 1 : 0;
    Check(segment.discontinuity_sequence == discontinuity_sequence);
  }

  const std::size_t start = kestrune::LiveStartIndex(media);
  Check(media.segments.empty() ? start == 0 : start < media.segments.size());
  if (start > 0) {
    double tail = 0;
    for (std::size_t i = start; i < media.segments.size(); ++i) {
      tail += media.segments[i].duration;
    }
    Check(!media.ended && media.type != kestrune::HlsPlaylistType::kVod);
    Check(tail >= 3.0 * static_cast<double>(media.target_duration) - 0.002);
  }

  const std::uint64_t first = media.media_sequence;
  const std::array<std::uint64_t, 6> previous = {
      0,          first == 0 ? 0 : first - 1, first + size / 2, first + media.segments.size(),
      kMaxNumber, first > 5 ? first - 5 : 0};
  for (const std::uint64_t last : previous) {
    const kestrune::HlsReloadNews news = kestrune::NewSegments(last, media);
    for (std::size_t i = 0; i < news.segments.size(); ++i) {
      Check(news.segments[i].sequence > last);
      Check(i == 0 || news.segments[i].sequence == news.segments[i - 1].sequence + 1);
    }
    if (!news.segments.empty()) {
      Check(news.gap ? news.segments[0].sequence > last + 1
                     : news.segments[0].sequence == last + 1);
      Check(news.segments.back().sequence == media.segments.back().sequence);
    } else {
      Check(!news.gap);
    }
  }
}

}  // namespace

// Whatever a station sends as its playlist: a refusal with a text, or a playlist whose every
// address can be asked for, whose numbers follow one another, and from which every choice stays
// inside it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::array<std::string_view, 3> kBases = {"https://radio.example/live/index.m3u8",
                                                      "http://127.0.0.1:8000/a/b/c.m3u8?x=1", ""};
  const kestrune::HlsParseResult result = kestrune::ParseHlsPlaylist(text, kBases[size % 3]);
  if (!result) {
    Check(result.master() == nullptr && result.media() == nullptr);
    Check(!kestrune::HlsProblemText(result.problem).empty());
    Check(result.problem != kestrune::HlsProblem::kNoPlayableVariant &&
          result.problem != kestrune::HlsProblem::kEncrypted);
  } else if (const HlsMaster* master = result.master()) {
    Check(result.media() == nullptr);
    CheckMaster(*master, size);
  } else {
    Check(result.media() != nullptr);
    CheckMedia(*result.media(), size);
  }
  static_cast<void>(kestrune::LooksLikeHls(text.substr(0, 64), text.substr(0, 48), text));
  return 0;
}
