#pragma once

#include "stream/frame_aligner.h"

namespace kestrune {

// MPEG audio frames: the length and time of each from its 4-byte header.
class Mp3Aligner final : public FrameAligner {
 public:
  explicit Mp3Aligner(std::size_t capacity) : FrameAligner(capacity) {}

 private:
  UnitScan ScanUnit(std::span<const std::uint8_t> bytes, Unit& unit) const override;
  void Accept(std::span<const std::uint8_t>, Unit&) override {}
};

}  // namespace kestrune
