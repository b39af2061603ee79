#include "stream/adts_aligner.h"

#include "stream/adts_frame.h"

namespace kestrune {

FrameAligner::UnitScan AdtsAligner::ScanUnit(std::span<const std::uint8_t> bytes,
                                             Unit& unit) const {
  if (bytes.size() < AdtsHeader::kBytes) {
    if (bytes[0] != 0xFF || (bytes.size() >= 2 && (bytes[1] & 0xF6) != 0xF0)) {
      return UnitScan::kNotAUnit;
    }
    return UnitScan::kNeedMore;
  }
  const std::optional<AdtsHeader> header = ReadAdtsHeader(bytes);
  if (!header) {
    return UnitScan::kNotAUnit;
  }
  unit.length = header->frame_length;
  unit.seconds = header->Seconds();
  return bytes.size() < unit.length ? UnitScan::kNeedMore : UnitScan::kUnit;
}

}  // namespace kestrune
