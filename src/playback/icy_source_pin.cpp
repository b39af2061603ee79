#include "playback/icy_source_pin.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "stream/chunk_pool.h"

namespace kestrune {

IcySourcePin::IcySourcePin(std::shared_ptr<ChunkPool> pool) : pool_(std::move(pool)) {}

void IcySourcePin::SetFormatBlock(const std::array<std::uint8_t, Mp3WaveFormat::kBytes>& block) {
  std::lock_guard lock(state_lock_);
  format_block_ = block;
}

std::array<std::uint8_t, Mp3WaveFormat::kBytes> IcySourcePin::FormatBlock() const {
  std::lock_guard lock(state_lock_);
  return format_block_;
}

void IcySourcePin::SetStreamFormat(const StreamFormat& format) {
  std::lock_guard lock(state_lock_);
  format_ = format;
}

StreamFormat IcySourcePin::Format() const {
  std::lock_guard lock(state_lock_);
  return format_;
}

namespace {

const MediaGuid& SubtypeOf(AudioCodec codec) {
  switch (codec) {
    case AudioCodec::kAac:
      return kMediaSubtypeAdtsAac;
    case AudioCodec::kVorbis:
    case AudioCodec::kOpus:
      return kMediaSubtypeOgg;
    case AudioCodec::kMp3:
    case AudioCodec::kNone:
      break;
  }
  return kMediaSubtypeMpegLayer3;
}

}  // namespace

PinResult IcySourcePin::GetMediaType(int position, MediaType* type) const {
  if (position < 0) {
    return PinResult::kInvalidArgument;
  }
  if (position > 0) {
    return PinResult::kNoMoreItems;
  }
  if (type == nullptr) {
    return PinResult::kPointer;
  }
  std::lock_guard lock(state_lock_);
  *type = MediaType{};
  type->major_type = kMediaTypeAudio;
  type->subtype = SubtypeOf(format_.codec);
  type->format_type = kFormatWaveFormatEx;
  type->fixed_size_samples = true;
  type->temporal_compression = false;
  type->sample_size = 0;
  if (type->subtype == kMediaSubtypeMpegLayer3) {
    type->format.assign(format_block_.begin(), format_block_.end());
  }
  return PinResult::kOk;
}

PinResult IcySourcePin::CheckMediaType(const MediaType* type) const {
  std::lock_guard lock(state_lock_);
  if (type == nullptr || type->major_type != kMediaTypeAudio ||
      type->subtype != SubtypeOf(format_.codec) || type->format_type != kFormatWaveFormatEx) {
    return PinResult::kFail;
  }
  return PinResult::kOk;
}

PinResult IcySourcePin::DecideBufferSize(MediaAllocator& allocator, AllocatorProperties& request) {
  std::lock_guard lock(state_lock_);
  if (!pool_) {
    return PinResult::kFail;
  }
  request.buffers = std::max(request.buffers, 2);
  request.buffer_size = std::max(request.buffer_size, pool_->ChunkSize());
  AllocatorProperties actual;
  if (const PinResult result = allocator.SetProperties(request, actual); result != PinResult::kOk) {
    return result;
  }
  return actual.buffer_size < request.buffer_size ? PinResult::kFail : PinResult::kOk;
}

PinResult IcySourcePin::FillBuffer(MediaSample& sample) {
  std::lock_guard lock(state_lock_);
  if (!pool_) {
    return PinResult::kFail;
  }
  std::uint8_t* data = sample.Pointer();
  const std::size_t size = sample.Size();
  if (data == nullptr || size == 0) {
    return PinResult::kFail;
  }
  const std::size_t previous_length = std::min(sample.ActualDataLength(), size);
  const int taken = pool_->TakeChunk(std::span<std::uint8_t>(data, size));
  const std::size_t length = taken > 0 ? static_cast<std::size_t>(taken) : 0;
  // What the sample carried before and the new chunk does not cover is zeroed; zeroing the part
  // the chunk overwrites anyway would only cost a pass over every chunk.
  if (previous_length > length) {
    std::memset(data + length, 0, previous_length - length);
  }
  sample.SetActualDataLength(length);
  if (length > 0) {
    sample.SetSyncPoint(false);
    sample.SetDiscontinuity(pool_->FilledCount() < 2);
  }
  return PinResult::kOk;
}

}  // namespace kestrune
