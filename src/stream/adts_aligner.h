#pragma once

#include "stream/frame_aligner.h"

namespace kestrune {

// AAC in ADTS frames: the length and time of each from its 7-byte header.
class AdtsAligner final : public FrameAligner {
 public:
  explicit AdtsAligner(std::size_t capacity) : FrameAligner(capacity) {}

 private:
  UnitScan ScanUnit(std::span<const std::uint8_t> bytes, Unit& unit) const override;
  void Accept(std::span<const std::uint8_t>, Unit&) override {}
};

}  // namespace kestrune
