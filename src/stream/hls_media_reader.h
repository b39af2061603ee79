#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "stream/hls_playlist.h"
#include "stream/station_address.h"

namespace kestrune {

// The media playlist half of ParseHlsPlaylist: the tags of a media playlist and its URI lines,
// one line at a time, in the playlist's order. Used on one thread.
class HlsMediaReader {
 public:
  explicit HlsMediaReader(std::optional<StationAddress> base) : base_(std::move(base)) {}

  // A media playlist or media segment tag ("#EXTINF" and the value after its colon); tags it does
  // not read are passed over. kNone, or the problem that refuses the playlist.
  HlsProblem Tag(std::string_view name, std::string_view value);
  // A URI line: the next segment. kUriWithoutTag when no #EXTINF waits for it.
  HlsProblem Uri(std::string_view line);
  // Once every line is read: kNone, or kNoTargetDuration.
  HlsProblem Finish() const;
  HlsMedia Take() { return std::move(media_); }

 private:
  // "n[@o]" of #EXT-X-BYTERANGE and of a map's BYTERANGE; the length is never 0.
  struct Range {
    std::uint64_t length = 0;
    std::optional<std::uint64_t> offset;
  };
  static std::optional<Range> ReadRange(std::string_view text);

  HlsProblem TargetDuration(std::string_view value);
  HlsProblem MediaSequence(std::string_view value);
  HlsProblem DiscontinuitySequence(std::string_view value);
  HlsProblem PlaylistType(std::string_view value);
  HlsProblem Inf(std::string_view value);
  HlsProblem ByteRange(std::string_view value);
  HlsProblem Key(std::string_view value);
  HlsProblem Map(std::string_view value);
  std::shared_ptr<const HlsKey> KeyInForce() const;

  const std::optional<StationAddress> base_;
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
    std::optional<Range> range;
    bool discontinuity = false;
  } pending_;
  // A key applies until the next key of its format. Only "identity" keys can be used; a key in
  // another format (DRM) makes the segments it covers unplayable unless an identity key covers
  // them too.
  std::shared_ptr<const HlsKey> identity_key_;
  std::shared_ptr<const HlsKey> foreign_key_;  // kUnsupported while such a key is in force
  std::shared_ptr<const HlsMap> map_;
};

}  // namespace kestrune
