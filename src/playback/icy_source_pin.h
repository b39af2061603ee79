#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "playback/media_type.h"
#include "stream/mp3_frame.h"
#include "stream/stream_format.h"

namespace kestrune {

class ChunkPool;

// The source's one output: hands the pool's chunks downstream, one chunk per sample, and offers
// the stream's format: MPEG layer-3 audio described by the pool's wave format block, AAC in ADTS
// frames, or an Ogg stream. Every operation holds the state
// lock for its whole run; the lock order is state lock, then the pool's lock.
//
// Threads: the graph thread constructs it, sets the format block before the pipeline can reach
// it, and negotiates (GetMediaType, CheckMediaType, DecideBufferSize); the streaming thread fills.
class IcySourcePin {
 public:
  explicit IcySourcePin(std::shared_ptr<ChunkPool> pool);

  // Copied from the pool before the pin joins a pipeline; the pin never interprets the block.
  void SetFormatBlock(const std::array<std::uint8_t, Mp3WaveFormat::kBytes>& block);
  std::array<std::uint8_t, Mp3WaveFormat::kBytes> FormatBlock() const;
  // The stream's format, which decides the subtype offered (MPEG audio until set).
  void SetStreamFormat(const StreamFormat& format);
  StreamFormat Format() const;

  // Exactly one type, at position 0.
  PinResult GetMediaType(int position, MediaType* type) const;
  // Accepts a type by its major type, subtype and format type alone.
  PinResult CheckMediaType(const MediaType* type) const;
  // Raises the request to 2 buffers of at least one chunk and fails when less size is granted.
  PinResult DecideBufferSize(MediaAllocator& allocator, AllocatorProperties& request);
  // Takes one chunk into the sample, or leaves it empty when the pool has none; never waits.
  PinResult FillBuffer(MediaSample& sample);

  const std::shared_ptr<ChunkPool>& pool() const { return pool_; }

 private:
  mutable std::mutex state_lock_;
  const std::shared_ptr<ChunkPool> pool_;
  // Guarded by state_lock_.
  std::array<std::uint8_t, Mp3WaveFormat::kBytes> format_block_{};
  StreamFormat format_;
};

}  // namespace kestrune
