#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "mp3_fixture.h"
#include "platform/recording_message_target.h"
#include "stream/chunk_pool.h"

namespace kestrune {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSize = 16000;
constexpr std::size_t kSourceChunks = 10;

// Ten chunks of real MPEG-1 audio that the producer writes over and over.
const Bytes& Source() {
  static const Bytes source = [] {
    Bytes stream = testing::EncodeTone({44100, 2, 128, 11000});
    stream.resize(kSize * kSourceChunks);
    return stream;
  }();
  return source;
}

std::span<const std::uint8_t> SourceChunk(std::size_t index) {
  return std::span(Source()).subspan((index % kSourceChunks) * kSize, kSize);
}

// Every slot the pool can hand out: the tail of one source chunk after some chunk's first frame
// header, followed by the head of the next source chunk up to that offset.
std::unordered_set<std::string> PossibleSlots() {
  std::unordered_set<std::string> slots;
  for (std::size_t sync_source = 0; sync_source < kSourceChunks; ++sync_source) {
    const std::size_t offset = *FindFrameSync(SourceChunk(sync_source));
    for (std::size_t i = 0; i < kSourceChunks; ++i) {
      const auto tail = SourceChunk(i).subspan(offset);
      const auto head = SourceChunk(i + 1).first(offset);
      std::string slot(tail.begin(), tail.end());
      slot.append(head.begin(), head.end());
      slots.insert(std::move(slot));
    }
  }
  return slots;
}

TEST(ChunkPoolThreadsTest, ProducerConsumerAndMetadataReader) {
  const std::unordered_set<std::string> possible = PossibleSlots();
  RecordingMessageTarget target;
  const auto pool = ChunkPool::Create(kSize, &target);
  std::atomic<bool> producing{true};
  std::atomic<int> bad_chunks{0};
  std::atomic<int> broken_invariants{0};
  std::atomic<int> taken{0};
  std::atomic<int> stored{0};

  std::thread consumer([&] {
    Bytes out(kSize);
    while (pool->WaitAndTakeChunk(out) > 0) {
      if (possible.count(std::string(out.begin(), out.end())) == 0) {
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
  EXPECT_LE(taken.load(), stored.load());
  // A notice only for takes near a title (two chunks in three carry one here), at most one each.
  EXPECT_GT(target.QueuedCount(), 0u);
  EXPECT_LE(target.QueuedCount(), static_cast<std::size_t>(taken.load()));
  EXPECT_TRUE(pool->InvariantsHold());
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
  ASSERT_TRUE(pool->WriteChunk(SourceChunk(0)));
  ASSERT_TRUE(pool->WriteChunk(SourceChunk(1)));
  EXPECT_EQ(result.get(), static_cast<int>(kSize));
}

TEST(ChunkPoolThreadsTest, CancelWakesAWaiterAndLaterWaitsUntilAllowed) {
  const auto pool = ChunkPool::Create(kSize, nullptr);
  std::atomic<int> underruns{0};
  pool->SetUnderrunObserver([&underruns] { ++underruns; });
  ASSERT_TRUE(pool->WriteChunk(SourceChunk(0)));
  ASSERT_TRUE(pool->WriteChunk(SourceChunk(1)));

  std::promise<void> first_taken;
  std::future<int> result = std::async(std::launch::async, [&] {
    Bytes out(kSize);
    const int first = pool->WaitAndTakeChunk(out);
    first_taken.set_value();
    // The pool is empty now: this take reports the underrun, then waits until cancelled.
    const int second = pool->WaitAndTakeChunk(out);
    return first + second;
  });
  first_taken.get_future().wait();
  pool->CancelWaits();
  EXPECT_EQ(result.get(), static_cast<int>(kSize));
  EXPECT_LE(underruns.load(), 1);

  Bytes out(kSize);
  ASSERT_TRUE(pool->WriteChunk(SourceChunk(2)));
  EXPECT_EQ(pool->WaitAndTakeChunk(out), 0);  // still cancelled, even with a chunk waiting
  pool->AllowWaits();
  EXPECT_EQ(pool->WaitAndTakeChunk(out), static_cast<int>(kSize));
}

}  // namespace
}  // namespace kestrune
