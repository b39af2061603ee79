#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stream/stream_format.h"

namespace kestrune {

// Cuts an audio byte stream that begins at a frame (or Ogg page) boundary into chunks for the
// pool: each chunk holds whole frames, at most `capacity` bytes of them, and is timed in seconds
// of audio by the frames' own headers, so a stream of varying bit rate is timed as exactly as a
// constant one. A frame larger than a chunk is handed on in pieces of `capacity` bytes, the last
// one carrying its time. Bytes where no frame can start (a corrupt stretch) are left out up to
// the next frame that can; the decoder's parser would skip them all the same.
//
// A push parser: Feed() takes bytes in pieces of any size and calls the sink for every chunk
// complete by then. A chunk is complete once the frame after it is seen not to fit, so at most
// one chunk and one frame wait inside. Owned and used by one thread (the pool's producer).
class FrameAligner {
 public:
  struct Chunk {
    std::span<const std::uint8_t> bytes;
    double seconds = 0.0;
    // Ogg: the title a new logical stream's comment header names, carried by the chunk that
    // ends with that header's page. None when the chunk begins no such stream.
    std::optional<std::string> title;
  };
  using Sink = std::function<void(const Chunk&)>;

  virtual ~FrameAligner() = default;
  FrameAligner(const FrameAligner&) = delete;
  FrameAligner& operator=(const FrameAligner&) = delete;

  void Feed(std::span<const std::uint8_t> bytes, const Sink& sink);
  // Hands on the whole frames waiting as a last chunk (the connection is ending).
  void Flush(const Sink& sink);
  // Audio in the whole frames that wait for their chunk to complete.
  double PendingSeconds() const { return chunk_seconds_; }
  std::size_t Capacity() const { return capacity_; }

  // An aligner for `format`'s framing, cutting chunks of at most `capacity` bytes (at least 1).
  static std::unique_ptr<FrameAligner> For(const StreamFormat& format, std::size_t capacity);

 protected:
  explicit FrameAligner(std::size_t capacity) : capacity_(capacity) {}

  struct Unit {
    std::size_t length = 0;
    double seconds = 0.0;
    std::optional<std::string> title;
  };
  enum class UnitScan { kUnit, kNeedMore, kNotAUnit };
  // Judges the bytes at a frame boundary without changing any state: a whole frame (its length
  // in `unit`), the start of one whose end has not come yet, or no frame at all.
  virtual UnitScan ScanUnit(std::span<const std::uint8_t> bytes, Unit& unit) const = 0;
  // Called once for every frame taken into a chunk, with its bytes: fills in its time (and
  // title) where that depends on the frames before it.
  virtual void Accept(std::span<const std::uint8_t> frame, Unit& unit) = 0;

 private:
  void EmitChunk(const Sink& sink);

  const std::size_t capacity_;
  std::vector<std::uint8_t> held_;  // the chunk being gathered, then the bytes not yet judged
  std::size_t chunk_end_ = 0;       // bytes of held_ that are whole frames of the chunk
  double chunk_seconds_ = 0.0;
  std::optional<std::string> chunk_title_;
};

}  // namespace kestrune
