#include "stream/frame_aligner.h"

#include <algorithm>

#include "stream/adts_aligner.h"
#include "stream/mp3_aligner.h"
#include "stream/ogg_aligner.h"

namespace kestrune {

std::unique_ptr<FrameAligner> FrameAligner::For(const StreamFormat& format, std::size_t capacity) {
  capacity = std::max<std::size_t>(capacity, 1);
  switch (format.codec) {
    case AudioCodec::kMp3:
      return std::make_unique<Mp3Aligner>(capacity);
    case AudioCodec::kAac:
      return std::make_unique<AdtsAligner>(capacity);
    case AudioCodec::kVorbis:
    case AudioCodec::kOpus:
      return std::make_unique<OggAligner>(capacity);
    case AudioCodec::kNone:
      break;
  }
  return nullptr;
}

void FrameAligner::EmitChunk(const Sink& sink) {
  if (chunk_end_ == 0) {
    return;
  }
  Chunk chunk;
  chunk.bytes = std::span<const std::uint8_t>(held_).first(chunk_end_);
  chunk.seconds = chunk_seconds_;
  chunk.title = std::move(chunk_title_);
  sink(chunk);
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(chunk_end_));
  chunk_end_ = 0;
  chunk_seconds_ = 0.0;
  chunk_title_.reset();
}

void FrameAligner::Feed(std::span<const std::uint8_t> bytes, const Sink& sink) {
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  while (chunk_end_ < held_.size()) {
    const std::span<const std::uint8_t> rest =
        std::span<const std::uint8_t>(held_).subspan(chunk_end_);
    Unit unit;
    const UnitScan scan = ScanUnit(rest, unit);
    if (scan == UnitScan::kNeedMore) {
      return;
    }
    if (scan == UnitScan::kNotAUnit) {
      // Left out: the bytes up to the next place a frame can start.
      std::size_t skip = 1;
      while (skip < rest.size() && ScanUnit(rest.subspan(skip), unit) == UnitScan::kNotAUnit) {
        ++skip;
      }
      held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(chunk_end_),
                  held_.begin() + static_cast<std::ptrdiff_t>(chunk_end_ + skip));
      continue;
    }
    Accept(rest.first(unit.length), unit);
    if (chunk_end_ + unit.length > capacity_) {
      EmitChunk(sink);
    }
    if (unit.length > capacity_) {
      // One frame larger than a chunk: in pieces, time and title with the last.
      std::size_t left = unit.length;
      while (left > capacity_) {
        chunk_end_ = capacity_;
        EmitChunk(sink);
        left -= capacity_;
      }
      chunk_end_ = left;
      chunk_seconds_ = unit.seconds;
      chunk_title_ = std::move(unit.title);
      EmitChunk(sink);
      continue;
    }
    chunk_end_ += unit.length;
    chunk_seconds_ += unit.seconds;
    if (unit.title) {
      chunk_title_ = std::move(unit.title);
    }
  }
}

void FrameAligner::Flush(const Sink& sink) {
  EmitChunk(sink);
  held_.clear();
}

}  // namespace kestrune
