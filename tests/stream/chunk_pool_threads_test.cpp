#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mp3_fixture.h"
#include "platform/recording_message_target.h"
#include "stream/chunk_pool.h"

namespace kestrune {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSize = 16000;
constexpr std::size_t kSourceChunks = 10;

// About ten pieces of real MPEG-1 audio, whole frames, that the producer writes over and over:
// a stream without a seam.
const Bytes& Source() {
  static const Bytes source = [] {
    Bytes stream = testing::EncodeTone({44100, 2, 128, 11000});
    std::size_t end = 0;
    for (const testing::FrameInfo& frame : testing::WalkFrames(stream)) {
      if (frame.offset + frame.length > kSize * kSourceChunks) {
        break;
      }
      end = frame.offset + frame.length;
    }
    stream.resize(end);
    return stream;
  }();
  return source;
}

std::span<const std::uint8_t> SourceChunk(std::size_t index) {
  const std::size_t size = Source().size() / kSourceChunks;
  const std::size_t piece = index % kSourceChunks;
  const std::size_t end = piece + 1 == kSourceChunks ? Source().size() : (piece + 1) * size;
  return std::span(Source()).subspan(piece * size, end - piece * size);
}

// Every chunk the pool can hand out is a stretch of the looped source that begins at a frame.
bool PossibleChunk(std::span<const std::uint8_t> chunk) {
  static const std::string twice = [] {
    std::string text(Source().begin(), Source().end());
    return text + text;
  }();
  return chunk.size() >= 4 && IsMp3FrameHeader(chunk[0], chunk[1], chunk[2], chunk[3]) &&
         twice.find(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size())) !=
             std::string::npos;
}

TEST(ChunkPoolThreadsTest, ProducerConsumerAndMetadataReader) {
  RecordingMessageTarget target;
  const auto pool = ChunkPool::Create(kSize, &target);
  std::atomic<bool> producing{true};
  std::atomic<int> bad_chunks{0};
  std::atomic<int> broken_invariants{0};
  std::atomic<int> taken{0};
  std::atomic<int> stored{0};

  std::thread consumer([&] {
    Bytes out(kSize);
    for (int length = pool->WaitAndTakeChunk(out); length > 0;
         length = pool->WaitAndTakeChunk(out)) {
      if (!PossibleChunk(std::span(out).first(static_cast<std::size_t>(length)))) {
        ++bad_chunks;
      }
      ++taken;
    }
  });
  std::thread reader([&] {
    while (producing.load()) {
      const std::string text = pool->CurrentMetadata();
      if (!text.empty() && text.rfind("StreamTitle='", 0) != 0) {
        ++broken_invariants;
      }
      if (!pool->InvariantsHold() || pool->FillPercent() > 100 ||
          pool->FilledCount() > pool->SlotCount() - 1) {
        ++broken_invariants;
      }
      pool->IsLow();
      if (const PoolFill fill = pool->Fill(); fill.held < 0.0 || fill.in_flight < 0.0) {
        ++broken_invariants;
      }
      pool->WaveFormat();
      pool->Format();
      pool->ChunkSize();
    }
  });

  // Runs until the consumer has had its share, however the threads are scheduled.
  for (std::size_t i = 0; i < 3000 || taken.load() < 300; ++i) {
    if (pool->WriteChunk(SourceChunk(i))) {
      ++stored;
    }
    pool->StoreMetadata(i % 3 == 0 ? "" : "StreamTitle='" + std::to_string(i) + "';");
  }
  producing = false;
  pool->CancelWaits();
  consumer.join();
  reader.join();

  EXPECT_EQ(bad_chunks.load(), 0);
  EXPECT_EQ(broken_invariants.load(), 0);
  EXPECT_GT(taken.load(), 0);
  EXPECT_GT(stored.load(), 0);
  // A notice only for takes near a title (two chunks in three carry one here), at most one each.
  EXPECT_GT(target.QueuedCount(), 0u);
  EXPECT_LE(target.QueuedCount(), static_cast<std::size_t>(taken.load()));
  EXPECT_TRUE(pool->InvariantsHold());
}

// Writes source pieces from `next` on until `filled` chunks wait.
void FillTo(ChunkPool& pool, int filled, std::size_t& next) {
  while (pool.FilledCount() < filled) {
    ASSERT_LT(next, 100u);
    pool.WriteChunk(SourceChunk(next++));
  }
}

TEST(ChunkPoolThreadsTest, WaitingTakeWakesForAChunk) {
  const auto pool = ChunkPool::Create(kSize, nullptr);
  std::promise<void> waiting;
  std::future<int> result = std::async(std::launch::async, [&] {
    Bytes out(kSize);
    waiting.set_value();
    return pool->WaitAndTakeChunk(out);
  });
  waiting.get_future().wait();
  std::size_t next = 0;
  FillTo(*pool, 1, next);
  EXPECT_GT(result.get(), 0);
}

TEST(ChunkPoolThreadsTest, CancelWakesAWaiterAndLaterWaitsUntilAllowed) {
  const auto pool = ChunkPool::Create(kSize, nullptr);
  std::atomic<int> underruns{0};
  pool->SetUnderrunObserver([&underruns] { ++underruns; });
  std::size_t next = 0;
  FillTo(*pool, 1, next);

  std::promise<int> first_taken;
  std::future<int> result = std::async(std::launch::async, [&] {
    Bytes out(kSize);
    const int first = pool->WaitAndTakeChunk(out);
    first_taken.set_value(first);
    // The pool is empty now: this take reports the underrun, then waits until cancelled.
    const int second = pool->WaitAndTakeChunk(out);
    return first + second;
  });
  const int first = first_taken.get_future().get();
  EXPECT_GT(first, 0);
  pool->CancelWaits();
  EXPECT_EQ(result.get(), first);
  EXPECT_LE(underruns.load(), 1);

  Bytes out(kSize);
  FillTo(*pool, 1, next);
  EXPECT_EQ(pool->WaitAndTakeChunk(out), 0);  // still cancelled, even with a chunk waiting
  pool->AllowWaits();
  EXPECT_GT(pool->WaitAndTakeChunk(out), 0);
}

}  // namespace
}  // namespace kestrune
