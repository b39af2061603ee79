#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kestrune {

// Separates a station's body into audio chunks and metadata texts. A push state machine: feed
// it the bytes as they arrive, in pieces of any size, and it calls the sink for every complete
// chunk and every complete metadata text. No socket inside.
//
// The body is `interval` audio bytes, one length byte L, L x 16 bytes of metadata text, then
// the next `interval` audio bytes, and so on; with an interval of 0 it is audio alone. Audio is
// cut into chunks of `chunk_size` bytes. When the chunk size equals the interval each chunk is
// exactly the audio between two metadata blocks; a larger interval may span several chunks, and
// the two counts are kept apart so neither depends on the other. A smaller interval puts several
// metadata blocks into one chunk; of those, an empty text is reported only when it is the first
// since the last chunk, so that it cannot wipe out a title reported just before it.
//
// Owned and used by one thread (the stream thread).
class IcyDemuxer {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void OnChunk(std::span<const std::uint8_t> chunk) = 0;
    // `text` is the metadata block up to its first NUL byte; empty for a length byte of 0.
    virtual void OnMetadata(std::string_view text) = 0;
  };

  static constexpr std::size_t kMaxMetadataText = 255 * 16;

  IcyDemuxer(std::size_t chunk_size, std::size_t interval, Sink& sink);

  void Feed(std::span<const std::uint8_t> bytes);

 private:
  enum class State { kAudio, kMetadataLength, kMetadataText };

  void TakeAudio(std::span<const std::uint8_t>& bytes);
  void ReportMetadata(std::string_view text);

  Sink& sink_;
  const std::size_t interval_;
  std::vector<std::uint8_t> chunk_;  // the chunk being assembled, chunk_fill_ bytes used
  std::size_t chunk_fill_ = 0;
  std::vector<char> metadata_;  // the metadata text being assembled
  std::size_t metadata_missing_ = 0;
  std::size_t audio_missing_;          // audio bytes before the next length byte
  bool metadata_since_chunk_ = false;  // a metadata block ended since the last chunk
  State state_ = State::kAudio;
};

}  // namespace kestrune
