#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stream/stream_format.h"

namespace kestrune {

// Finds a station's audio format in the first bytes of a connection: MPEG audio frames, AAC in
// ADTS frames, or Ogg pages carrying Vorbis or Opus. A push parser: feed the audio bytes (the
// metadata already taken out) as they come, in pieces of any size.
//
// Each format is confirmed by structure, never by a lone sync word, since sync words occur in
// any compressed audio:
//  - MPEG audio: the first 20 candidate headers (MPEG-1 and MPEG-2; a stream joined at a random
//    byte shows false ones first) are passed over; a candidate after them has no 0xFF among its
//    four neighbours on either side, a second byte other than 0xFF, and a header of the same
//    version, layer and sample rate one frame length later.
//  - ADTS: kAdtsRun headers in a row, each where the one before says, that agree on version,
//    profile, sample rate and channels.
//  - Ogg: a whole page with a correct checksum that begins a logical stream (a decoder cannot
//    start without the stream's headers) whose first packet is a Vorbis or Opus header. Pages of
//    a stream joined in its middle are passed over until the next stream begins.
// The Content-Type's hint decides between formats confirmed by the same bytes. Bytes of no
// format are refused once kSearchLimit of them came without a confirmation.
//
// Owned and used by one thread (the pool's producer).
class FormatFinder {
 public:
  static constexpr std::size_t kSearchLimit = 131072;
  static constexpr int kMp3Skip = 20;
  static constexpr int kAdtsRun = 4;

  enum class State { kLooking, kFound, kRefused };

  explicit FormatFinder(FormatHint hint = FormatHint::kNone) : hint_(hint) {}

  State Feed(std::span<const std::uint8_t> bytes);
  State state() const { return state_; }

  // Once found: the format, and every byte fed since the first byte of the stream in that format
  // (a frame header or the first page of a logical stream). Empty before.
  const StreamFormat& format() const { return format_; }
  std::span<const std::uint8_t> Stream() const;
  // The MPEG audio header the format was taken from (4 bytes), for the wave format block.
  std::span<const std::uint8_t> Mp3Header() const;

 private:
  struct Candidate {
    StreamFormat format;
    std::size_t offset = 0;
  };
  std::optional<Candidate> ScanMp3();
  std::optional<Candidate> ScanAdts();
  std::optional<Candidate> ScanOgg();

  const FormatHint hint_;
  State state_ = State::kLooking;
  std::vector<std::uint8_t> bytes_;
  StreamFormat format_;
  std::size_t offset_ = 0;
  // Where each scan goes on; every position before it has been judged.
  std::size_t mp3_at_ = 0;
  int mp3_skip_ = kMp3Skip;
  std::size_t adts_at_ = 0;
  std::size_t ogg_at_ = 0;
};

}  // namespace kestrune
