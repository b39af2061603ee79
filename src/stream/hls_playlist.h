#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrune {

// HLS stations hand out a playlist of playlists (the master: one variant per bit rate or codec)
// or a playlist of segments (the media playlist, reloaded while the station is live). These types
// hold what the player reads from either; ParseHlsPlaylist() fills them from the text. Plain
// values: whoever parsed one owns it; a segment's key and map are shared, immutable, so segments
// can be copied to another thread with them.

// What stops an HLS station from playing, each with the text its box shows (HlsProblemText).
enum class HlsProblem : std::uint8_t {
  kNone,
  kNotAPlaylist,      // the text does not begin with #EXTM3U
  kBadTag,            // a tag that cannot be read: syntax, a required attribute missing, a number
                      // out of range, a tag given twice or out of place
  kMixedKinds,        // tags of a master playlist and of a media playlist in one
  kUriWithoutTag,     // a URI line with neither #EXTINF nor #EXT-X-STREAM-INF before it
  kNoTargetDuration,  // a media playlist without #EXT-X-TARGETDURATION
  kNoVariants,        // a master playlist without a variant
  kTooLarge,          // past kMaxHlsPlaylistBytes, kMaxHlsLineBytes or a count limit
  kBadAddress,        // a URI that is no http:// or https:// address the player can ask for
  // Not given by the parser; by the choices made from a playlist that was read:
  kNoPlayableVariant,  // no variant in a format the player decodes
  kEncrypted,          // a segment encrypted otherwise than with AES-128 (SAMPLE-AES, DRM)
};

// The sentence a box shows for `problem`; empty for kNone.
std::string_view HlsProblemText(HlsProblem problem);

// Limits on what a station's playlist may make the player hold; past them it is refused.
inline constexpr std::size_t kMaxHlsPlaylistBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxHlsLineBytes = 8192;
inline constexpr std::size_t kMaxHlsSegments = 20000;   // hours of 2-second segments
inline constexpr std::size_t kMaxHlsVariants = 256;     // also audio renditions
inline constexpr std::uint64_t kMaxHlsSeconds = 86400;  // target and segment durations

struct HlsVariant {
  std::string uri;              // the variant's media playlist, resolved: http:// or https://
  std::uint64_t bandwidth = 0;  // peak bits per second
  std::optional<std::uint64_t> average_bandwidth;
  std::optional<std::string> codecs;  // as written: "mp4a.40.2,avc1.4d401e"
  std::string audio_group;            // AUDIO: the GROUP-ID of its audio renditions; "" for none
  // RESOLUTION or a VIDEO group: the variant carries pictures (its CODECS may not say so).
  bool has_video = false;
  bool operator==(const HlsVariant&) const = default;
};

// An #EXT-X-MEDIA TYPE=AUDIO rendition.
struct HlsRendition {
  std::string group_id;
  std::string name;  // UTF-8 without control characters
  bool is_default = false;
  bool autoselect = false;
  std::string uri;  // its media playlist, resolved; "" when its audio is in the variant's own
  bool operator==(const HlsRendition&) const = default;
};

struct HlsMaster {
  std::vector<HlsVariant> variants;  // in the playlist's order
  std::vector<HlsRendition> audio;   // in the playlist's order
  // The presentation's title (#EXT-X-SESSION-DATA DATA-ID="com.apple.hls.title"), UTF-8 without
  // control characters; none when the playlist gives none. Rendition names ("English", "aac")
  // name a language or a track, never the station, so they are not used.
  std::optional<std::string> name;
};

struct HlsByteRange {
  std::uint64_t length = 0;  // never 0
  std::uint64_t offset = 0;  // offset + length never passes 2^64 - 1
  bool operator==(const HlsByteRange&) const = default;
};

enum class HlsKeyMethod : std::uint8_t {
  kAes128,       // whole segments, AES-128-CBC with PKCS7 padding
  kUnsupported,  // SAMPLE-AES, a method not known, or a key only in a format other than
                 // "identity" (DRM): the segment cannot be played
};

struct HlsKey {
  HlsKeyMethod method = HlsKeyMethod::kAes128;
  std::string uri;  // kAes128: the key's address, resolved; "" for kUnsupported
  // Absent: the segment's media sequence number is the IV (HlsSegmentIv).
  std::optional<std::array<std::uint8_t, 16>> iv;
  bool operator==(const HlsKey&) const = default;
};

// #EXT-X-MAP: the initialization section (fMP4) the following segments need.
struct HlsMap {
  std::string uri;  // resolved
  std::optional<HlsByteRange> byte_range;
  std::shared_ptr<const HlsKey> key;  // the key in force where the map was declared; null: clear
};

struct HlsSegment {
  std::string uri;             // resolved: http:// or https://
  double duration = 0;         // seconds, 0 to kMaxHlsSeconds
  std::string title;           // the #EXTINF text after the comma, UTF-8 without control characters
  std::uint64_t sequence = 0;  // media sequence number: the first segment's plus its position
  std::uint64_t discontinuity_sequence = 0;
  bool discontinuity = false;  // #EXT-X-DISCONTINUITY: parser and decoder start anew here
  std::optional<HlsByteRange> byte_range;
  std::shared_ptr<const HlsKey> key;  // null: not encrypted
  std::shared_ptr<const HlsMap> map;  // null: the segment needs no initialization section
};

enum class HlsPlaylistType : std::uint8_t {
  kLive,   // no #EXT-X-PLAYLIST-TYPE: segments come and go
  kEvent,  // segments are only added
  kVod,    // the playlist never changes
};

struct HlsMedia {
  std::uint64_t target_duration = 0;  // seconds, 1 to kMaxHlsSeconds
  std::uint64_t media_sequence = 0;   // the first segment's
  std::uint64_t discontinuity_sequence = 0;
  HlsPlaylistType type = HlsPlaylistType::kLive;
  bool ended = false;  // #EXT-X-ENDLIST: no segment will be added
  std::vector<HlsSegment> segments;
};

struct HlsParseResult {
  HlsProblem problem = HlsProblem::kNone;
  std::size_t line = 0;  // 1-based line where the problem was found; 0 for the whole text
  std::variant<std::monostate, HlsMaster, HlsMedia> playlist;

  explicit operator bool() const { return problem == HlsProblem::kNone; }
  const HlsMaster* master() const { return std::get_if<HlsMaster>(&playlist); }
  const HlsMedia* media() const { return std::get_if<HlsMedia>(&playlist); }
};

// Reads an HLS playlist fetched from `base_url` (the address it was read from, after redirects;
// relative URIs are resolved against it as a browser would, and only http:// and https:// results
// are kept). The text must begin with #EXTM3U (a UTF-8 byte order mark before it is let pass);
// lines end in LF or CR LF; blank lines, comments and tags it does not know are passed over.
// Refused, with the problem and its line, as listed with HlsProblem. Titles and names that are
// not UTF-8 are read as Windows-1252. Pure function of outside input, safe on any thread; never
// throws.
HlsParseResult ParseHlsPlaylist(std::string_view text, std::string_view base_url);

// The 16 bytes that start a segment's AES-128-CBC decryption: its key's IV, or else its media
// sequence number, big-endian, padded with zeros on the left.
std::array<std::uint8_t, 16> HlsSegmentIv(const HlsSegment& segment);

}  // namespace kestrune
