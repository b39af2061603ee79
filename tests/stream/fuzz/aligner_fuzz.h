#pragma once

// Shared body of the aligner fuzz targets: random bytes in random pieces through one format's
// aligner. What comes out must be the input's bytes in order with some left out (never a byte
// made up or moved), every chunk within the capacity, and every time finite and not negative.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "stream/frame_aligner.h"

namespace kestrune::fuzz {

inline void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

inline int FuzzAligner(AudioCodec codec, const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t capacity = input.ConsumeIntegralInRange<std::size_t>(1, 9000);
  StreamFormat format;
  format.codec = codec;
  const auto aligner = FrameAligner::For(format, capacity);
  Check(aligner != nullptr);
  std::vector<std::uint8_t> fed;
  std::vector<std::uint8_t> out;
  const FrameAligner::Sink sink = [&](const FrameAligner::Chunk& chunk) {
    Check(!chunk.bytes.empty() && chunk.bytes.size() <= capacity);
    Check(std::isfinite(chunk.seconds) && chunk.seconds >= 0.0);
    out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
  };
  while (input.remaining_bytes() > 0) {
    const std::vector<std::uint8_t> piece =
        input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 5000));
    fed.insert(fed.end(), piece.begin(), piece.end());
    aligner->Feed(piece, sink);
    Check(std::isfinite(aligner->PendingSeconds()) && aligner->PendingSeconds() >= 0.0);
  }
  aligner->Flush(sink);
  // `out` is a subsequence of `fed`.
  std::size_t at = 0;
  for (const std::uint8_t byte : out) {
    while (at < fed.size() && fed[at] != byte) {
      ++at;
    }
    Check(at < fed.size());
    ++at;
  }
  return 0;
}

}  // namespace kestrune::fuzz
