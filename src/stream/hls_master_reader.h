#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "stream/hls_playlist.h"
#include "stream/station_address.h"

namespace kestrune {

// The master playlist half of ParseHlsPlaylist: the tags of a master playlist and the URI line
// after each #EXT-X-STREAM-INF, one line at a time, in the playlist's order. Used on one thread.
class HlsMasterReader {
 public:
  explicit HlsMasterReader(std::optional<StationAddress> base) : base_(std::move(base)) {}

  // A master playlist tag ("#EXT-X-STREAM-INF" and the value after its colon) on line `line`;
  // tags it does not read are passed over. kNone, or the problem that refuses the playlist.
  HlsProblem Tag(std::string_view name, std::string_view value, std::size_t line);
  // True while an #EXT-X-STREAM-INF waits for its URI line.
  bool WaitsForUri() const { return pending_.has_value(); }
  // The URI line of the variant that waits for it.
  HlsProblem Uri(std::string_view line);
  // Once every line is read: kNone, kNoVariants, or kBadTag for a variant that never got its
  // URI line (at pending_line()).
  HlsProblem Finish() const;
  std::size_t pending_line() const { return pending_line_; }
  HlsMaster Take() { return std::move(master_); }

 private:
  HlsProblem StreamInf(std::string_view value, std::size_t line);
  HlsProblem Media(std::string_view value);
  void SessionData(std::string_view value);

  const std::optional<StationAddress> base_;
  HlsMaster master_;
  std::optional<HlsVariant> pending_;  // an #EXT-X-STREAM-INF waiting for its URI line
  std::size_t pending_line_ = 0;
};

}  // namespace kestrune
