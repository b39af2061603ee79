#include "stream/ogg_aligner.h"

#include <algorithm>

#include "stream/ogg_page.h"

namespace kestrune {
namespace {

constexpr int kCommentPacket = 1;

}  // namespace

FrameAligner::UnitScan OggAligner::ScanUnit(std::span<const std::uint8_t> bytes, Unit& unit) const {
  OggPage page;
  switch (ReadOggPage(bytes, page)) {
    case OggPageScan::kNeedMore:
      return UnitScan::kNeedMore;
    case OggPageScan::kNotAPage:
      return UnitScan::kNotAUnit;
    case OggPageScan::kPage:
      break;
  }
  unit.length = page.length;
  return UnitScan::kUnit;
}

void OggAligner::Accept(std::span<const std::uint8_t> frame, Unit& unit) {
  OggPage page;
  // ScanUnit has just checked this page's checksum.
  if (ReadOggPage(frame, page, true) != OggPageScan::kPage) {
    return;
  }
  if (page.IsFirst()) {
    if (const auto head = ReadOggStreamHead(page.FirstPacket())) {
      timing_ = true;
      serial_ = page.serial;
      rate_ = head->sample_rate;
      granule_ = 0;
      packet_ = 0;
      comment_.clear();
    }
  }
  if (!timing_ || page.serial != serial_) {
    return;  // another logical stream beside the audio, or none begun yet
  }
  if (packet_ <= kCommentPacket) {
    std::size_t at = 0;
    for (const std::uint8_t lace : page.lacing) {
      if (packet_ == kCommentPacket) {
        const std::size_t room = kMaxCommentBytes - std::min(kMaxCommentBytes, comment_.size());
        const auto segment = page.body.subspan(at, lace);
        comment_.insert(
            comment_.end(), segment.begin(),
            segment.begin() + static_cast<std::ptrdiff_t>(std::min(room, segment.size())));
      }
      at += lace;
      if (lace < 255) {
        if (packet_ == kCommentPacket) {
          unit.title = ReadOggCommentTitle(comment_);
          comment_ = {};
        }
        if (++packet_ > kCommentPacket) {
          break;
        }
      }
    }
  }
  if (page.granule >= 0 && page.granule > granule_ && rate_ > 0) {
    unit.seconds = static_cast<double>(page.granule - granule_) / rate_;
    granule_ = page.granule;
  }
}

}  // namespace kestrune
