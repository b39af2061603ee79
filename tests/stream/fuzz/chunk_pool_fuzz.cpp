// Random byte streams with random metadata and new connections; the ring invariants, and the
// pool in audio time with the marks computed from it, are checked after every call.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "stream/chunk_pool.h"
#include "stream/play_marks.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void CheckPool(const kestrune::ChunkPool& pool) {
  Check(pool.InvariantsHold());
  Check(pool.FilledCount() >= 0 && pool.FilledCount() <= std::max(0, pool.SlotCount() - 1));
  Check(pool.FillPercent() >= -1 && pool.FillPercent() <= 100);
  const kestrune::PoolFill fill = pool.Fill();
  Check(fill.held >= 0.0 && fill.in_flight >= 0.0 && fill.received >= 0.0 && fill.chunk >= 0.0);
  for (const double mark : {kestrune::StartMark(fill), kestrune::ResumeMark(fill, 3)}) {
    Check(std::isfinite(mark) && mark >= 0.0);
    const int percent = kestrune::MarkPercent(fill, mark);
    Check(percent >= 0 && percent <= 100);
  }
}

// A chunk of frame headers at a random phase, so the format hunt and the aligners get somewhere:
// MPEG audio headers, or ADTS headers (the last two, 0x173 = 371-byte frames).
std::vector<std::uint8_t> HeaderChunk(FuzzedDataProvider& input, std::size_t size) {
  static constexpr std::uint8_t kHeaders[][7] = {{0xFF, 0xFB, 0x90, 0x44, 0, 0, 0},
                                                 {0xFF, 0xF3, 0x48, 0xC0, 0, 0, 0},
                                                 {0xFF, 0xE3, 0x48, 0xC0, 0, 0, 0},
                                                 {0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC},
                                                 {0xFF, 0xF0, 0x58, 0x80, 0x2E, 0x7F, 0xFC}};
  const std::size_t kind = input.ConsumeIntegralInRange<std::size_t>(0, 4);
  const auto& header = kHeaders[kind];
  const std::size_t length = kind < 3 ? 4 : 7;
  // Mostly real frame spacing, which the format hunt needs to trust a header.
  const std::size_t real = kind < 3 ? kestrune::Mp3FrameLength(header[1], header[2]) : 0x173;
  const std::size_t spacing =
      input.ConsumeBool() ? real : input.ConsumeIntegralInRange<std::size_t>(7, 600);
  const std::size_t phase = input.ConsumeIntegralInRange<std::size_t>(0, spacing - 1);
  std::vector<std::uint8_t> chunk(size, 0);
  for (std::size_t i = phase; i + length <= size; i += spacing) {
    std::copy(header, header + length, chunk.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return chunk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int chunk_size = input.ConsumeIntegralInRange<int>(-2, 6000);
  const auto pool = kestrune::ChunkPool::Create(chunk_size, nullptr);
  Check(pool != nullptr);
  const std::size_t usual = chunk_size > 0 ? static_cast<std::size_t>(chunk_size) : 64;
  std::vector<std::uint8_t> out;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 6)) {
      case 0: {
        std::vector<std::uint8_t> chunk =
            input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(1, usual));
        if (input.ConsumeBool()) {
          chunk.resize(usual, input.ConsumeIntegral<std::uint8_t>());
        }
        pool->WriteChunk(chunk);
        break;
      }
      case 1:
        pool->WriteChunk(HeaderChunk(input, usual));
        break;
      case 2:
        pool->StoreMetadata(input.ConsumeRandomLengthString(5000));
        break;
      case 3: {
        out.assign(input.ConsumeIntegralInRange<std::size_t>(0, usual + 8), 0);
        const int taken = pool->TakeChunk(out);
        Check(taken >= 0 && static_cast<std::size_t>(taken) <= out.size());
        Check(taken <= pool->ChunkSize());
        break;
      }
      case 4:
        Check(pool->CurrentMetadata().size() <= kestrune::ChunkPool::kMaxMetadataBytes);
        break;
      case 5:
        pool->BeginConnection(
            static_cast<kestrune::FormatHint>(input.ConsumeIntegralInRange<int>(0, 3)));
        break;
      default:
        Check(pool->ChunkSize() == 0 || pool->ChunkSize() == chunk_size);
        pool->IsLow();
        pool->WaveFormat();
        pool->FormatRefused();
        break;
    }
    CheckPool(*pool);
  }
  return 0;
}
