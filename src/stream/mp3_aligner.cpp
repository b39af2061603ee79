#include "stream/mp3_aligner.h"

#include "stream/mp3_frame.h"

namespace kestrune {

FrameAligner::UnitScan Mp3Aligner::ScanUnit(std::span<const std::uint8_t> bytes, Unit& unit) const {
  if (bytes.size() < 4) {
    // A header cut short is judged on the bytes it has so far.
    if (bytes[0] != 0xFF || (bytes.size() >= 2 && (bytes[1] & 0xE0) != 0xE0)) {
      return UnitScan::kNotAUnit;
    }
    return UnitScan::kNeedMore;
  }
  if (!IsMp3FrameHeader(bytes[0], bytes[1], bytes[2], bytes[3])) {
    return UnitScan::kNotAUnit;
  }
  unit.length = Mp3FrameLength(bytes[1], bytes[2]);
  unit.seconds = Mp3FrameSeconds(bytes[1], bytes[2]);
  if (unit.length < 4) {
    return UnitScan::kNotAUnit;
  }
  return bytes.size() < unit.length ? UnitScan::kNeedMore : UnitScan::kUnit;
}

}  // namespace kestrune
