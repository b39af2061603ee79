#pragma once

#include <cstdint>
#include <vector>

#include "stream/frame_aligner.h"

namespace kestrune {

// Ogg pages: each page is a frame, timed by its granule position over the rate of the logical
// stream it belongs to (48 kHz for Opus). Icecast starts a new logical stream for every song;
// the title its comment header names travels with the chunk that holds that header's end.
class OggAligner final : public FrameAligner {
 public:
  // Comment headers may carry pictures; the title is read from at most this much of one.
  static constexpr std::size_t kMaxCommentBytes = 65536;

  explicit OggAligner(std::size_t capacity) : FrameAligner(capacity) {}

 private:
  UnitScan ScanUnit(std::span<const std::uint8_t> bytes, Unit& unit) const override;
  void Accept(std::span<const std::uint8_t> frame, Unit& unit) override;

  // The logical stream being timed: the last one begun with a Vorbis or Opus header.
  bool timing_ = false;
  std::uint32_t serial_ = 0;
  std::uint32_t rate_ = 0;
  std::int64_t granule_ = 0;
  int packet_ = 0;  // index of the packet the next segment belongs to
  std::vector<std::uint8_t> comment_;
};

}  // namespace kestrune
