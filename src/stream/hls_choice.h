#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream/hls_playlist.h"

namespace kestrune {

// The choices an HLS transport makes from the playlists it reads. Pure functions, safe on any
// thread.

// Whether an answer is an HLS playlist rather than a stream or a plain playlist. The first bytes
// of the body decide when they can: text beginning with #EXTM3U (after a byte order mark) that
// has an #EXT-X- tag line before its first address line is HLS; text beginning otherwise, or a
// plain M3U (#EXTM3U, #EXTINF and addresses: an address line before any #EXT-X- tag) is not,
// whatever its name and type, since stations name plain UTF-8 M3U files ".m3u8" and serve them
// as audio/mpegurl. When the bytes cannot tell (none yet, or too few), it is HLS when the path
// ends in ".m3u8" (any letter case; a query or fragment is not part of the path) or the content
// type is application/vnd.apple.mpegurl, application/x-mpegurl or audio/mpegurl (any letter case,
// parameters ignored). `content_type` is "" when the answer has none.
bool LooksLikeHls(std::string_view address_path, std::string_view content_type,
                  std::string_view first_bytes);

// The decoders the player has; a variant is playable only with the ones its codecs need.
struct HlsDecoders {
  bool aac = true;  // AAC-LC, HE-AAC, HE-AAC v2
  bool mp3 = true;
};

struct HlsVariantChoice {
  std::size_t variant = 0;   // index into HlsMaster::variants
  std::string playlist_uri;  // the media playlist to play (see ChooseVariant)
  bool operator==(const HlsVariantChoice&) const = default;
};

// The variant to play. A variant is decodable when its CODECS name audio only among mp4a.40.2,
// mp4a.40.5, mp4a.40.29 (AAC, needs decoders.aac) and mp4a.40.34 or mp3 (MP3, needs decoders.mp3),
// besides any video and text codecs, or when it has no CODECS at all (the format is then left to
// the bytes). Variants without pictures (no video codec, RESOLUTION or VIDEO group) are chosen
// from; only when none of them is decodable, the variants with pictures are.
// Among those: with a measured rate (bits per second, 0 for none yet), the highest BANDWIDTH the
// rate sustains (BANDWIDTH <= rate), or the lowest BANDWIDTH when the rate sustains none; without
// one, the lowest BANDWIDTH, which starts soonest and is the safest guess until a segment's
// download has been timed. Equal bandwidths: the first in the playlist.
// The playlist to play is the variant's own, unless its AUDIO group has a rendition with a URI:
// then that rendition's (DEFAULT=YES first, else AUTOSELECT=YES, else the group's first), since
// it carries the audio without the pictures.
// None when no variant is decodable (HlsProblem::kNoPlayableVariant).
std::optional<HlsVariantChoice> ChooseVariant(const HlsMaster& master, const HlsDecoders& decoders,
                                              std::uint64_t measured_bits_per_second);

// Where playing a media playlist starts: 0 for a playlist that has ended (#EXT-X-ENDLIST), is VOD
// or is an EVENT (whose segments are never removed, so a listener hears it from its start);
// otherwise (live) the last segment that begins at least three target durations before the
// playlist's end, so the reloads keep ahead of the player; 0 when the whole playlist is shorter
// than that. 0 for a playlist without segments.
std::size_t LiveStartIndex(const HlsMedia& media);

struct HlsReloadNews {
  std::vector<HlsSegment>
      segments;  // not played yet, in order; empty: the playlist did not advance
  // The playlist moved past segments the player never saw: the first new segment follows a hole
  // and needs a discontinuity mark.
  bool gap = false;
};

// What a reloaded playlist adds after the last segment played (`previous_last_sequence`): the
// segments with a higher media sequence number, none played twice. A playlist that went back
// (a stale copy from another server) adds nothing, as one that did not move.
HlsReloadNews NewSegments(std::uint64_t previous_last_sequence, const HlsMedia& reloaded);

}  // namespace kestrune
