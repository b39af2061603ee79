#include "stream/chunk_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "mp3_fixture.h"
#include "platform/recording_message_target.h"

namespace kestrune {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// 30 s of MPEG-1, 44.1 kHz, 128 kbit/s: enough for 26 chunks of 16000 bytes.
const Bytes& Mpeg1Stream() {
  static const Bytes stream = testing::EncodeTone({44100, 2, 128, 30000});
  return stream;
}

std::span<const std::uint8_t> ChunkAt(std::span<const std::uint8_t> stream, std::size_t start,
                                      std::size_t index, std::size_t size) {
  return stream.subspan(start + index * size, size);
}

TEST(ChunkPoolTest, SlotCountsAndStorage) {
  const Bytes& stream = Mpeg1Stream();
  const struct {
    int chunk_size;
    int slots;
    int low_water;
    bool storage;
  } cases[] = {
      {16000, 24, 6, true},   {8192, 48, 12, true}, {32768, 12, 3, true},
      {98304, 4, 1, true},    {98305, 3, 0, false}, {1024, 384, 96, true},
      {1023, 384, 96, false}, {0, 0, 0, false},     {-16000, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk_size);
    const auto pool = ChunkPool::Create(c.chunk_size, nullptr);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->SlotCount(), c.slots);
    EXPECT_EQ(pool->LowWaterMark(), c.low_water);
    EXPECT_EQ(pool->ChunkSize(), 0);
    const std::size_t size = c.chunk_size > 0 ? static_cast<std::size_t>(c.chunk_size) : 16;
    pool->WriteChunk(std::span(stream).first(size));
    EXPECT_EQ(pool->ChunkSize(), c.storage ? c.chunk_size : 0);
    EXPECT_EQ(pool->FilledCount(), 0);
    EXPECT_TRUE(pool->IsLow());
    if (c.low_water == 0) {
      EXPECT_EQ(pool->FillPercent(), -1);
    }
    EXPECT_TRUE(pool->InvariantsHold());
  }
}

TEST(ChunkPoolTest, RefusesChunksOfAnotherSize) {
  const auto pool = ChunkPool::Create(16000, nullptr);
  EXPECT_FALSE(pool->WriteChunk(std::span(Mpeg1Stream()).first(15999)));
  EXPECT_FALSE(pool->WriteChunk(std::span(Mpeg1Stream()).first(16001)));
  EXPECT_EQ(pool->ChunkSize(), 0);
}

TEST(ChunkPoolTest, FirstChunkStartsAtItsFirstFrameHeader) {
  const Bytes& stream = Mpeg1Stream();
  const std::vector<testing::FrameInfo> frames = testing::WalkFrames(stream);
  ASSERT_GT(frames.size(), 40u);
  // Join the station in the middle of a frame, far enough in for the 20 skipped candidates.
  const std::size_t start = frames[30].offset + 100;
  const std::size_t header_at = frames[31].offset - start;
  constexpr std::size_t kSize = 16000;

  RecordingMessageTarget target;
  const auto pool = ChunkPool::Create(kSize, &target);
  EXPECT_TRUE(pool->WriteChunk(ChunkAt(stream, start, 0, kSize)));
  EXPECT_EQ(pool->FilledCount(), 0);
  EXPECT_EQ(pool->WaveFormat().samples_per_sec, 44100u);

  EXPECT_TRUE(pool->WriteChunk(ChunkAt(stream, start, 1, kSize)));
  EXPECT_EQ(pool->FilledCount(), 1);
  Bytes taken(kSize + 10, 0xEE);
  ASSERT_EQ(pool->TakeChunk(taken), static_cast<int>(kSize));
  const auto expected = std::span(stream).subspan(start + header_at, kSize);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), taken.begin()));
  EXPECT_EQ(taken[kSize], 0xEE);
  EXPECT_EQ(pool->FilledCount(), 0);
  EXPECT_EQ(pool->TakeChunk(taken), 0);
  EXPECT_TRUE(pool->InvariantsHold());
}

TEST(ChunkPoolTest, Mpeg1FormatComesFromThe21stCandidate) {
  const Bytes& stream = Mpeg1Stream();
  constexpr std::size_t kSize = 4096;
  // Every position that passes the basic header test counts, false syncs in the audio included
  // (MPEG-2.5 ones never count); a header that straddles two chunks counts in neither.
  std::size_t counted = 0;
  std::size_t first_stored = 0;
  for (std::size_t chunk = 0; counted < 21; ++chunk) {
    ASSERT_LT((chunk + 1) * kSize, stream.size());
    for (std::size_t p = chunk * kSize; p + 4 <= (chunk + 1) * kSize; ++p) {
      if (IsMp3FrameHeader(stream[p], stream[p + 1], stream[p + 2], stream[p + 3]) &&
          (stream[p + 1] & 0x18) != 0 && ++counted == 21) {
        first_stored = chunk;
        break;
      }
    }
  }
  ASSERT_GT(first_stored, 0u);

  const auto pool = ChunkPool::Create(kSize, nullptr);
  for (std::size_t i = 0; i < first_stored; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(pool->WriteChunk(ChunkAt(stream, 0, i, kSize)));
    EXPECT_EQ(pool->WaveFormat(), Mp3WaveFormat{});
  }
  EXPECT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, first_stored, kSize)));
  const Mp3WaveFormat format = pool->WaveFormat();
  EXPECT_EQ(format.samples_per_sec, 44100u);
  EXPECT_EQ(format.avg_bytes_per_sec, 16000u);
  EXPECT_EQ(format.channels, 2);
  EXPECT_TRUE(format.block_size == 417 || format.block_size == 418);
}

// This stream holds a false MPEG-2.5 sync (11025 Hz) before its 21st real header; without the
// check of the following frame the pool took its format from it.
TEST(ChunkPoolTest, FalseSyncsInTheAudioGiveNoFormat) {
  const Bytes& stream = Mpeg1Stream();
  const auto pool = ChunkPool::Create(1024, nullptr);
  for (std::size_t i = 0; i < 40; ++i) {
    if (pool->WriteChunk(ChunkAt(stream, 0, i, 1024))) {
      break;
    }
  }
  EXPECT_EQ(pool->WaveFormat().samples_per_sec, 44100u);
}

TEST(ChunkPoolTest, Mpeg25FormatComesFromTheFirstGoodHeader) {
  const struct {
    std::string name;
    testing::ToneSettings tone;
  } cases[] = {
      {"8 kHz mono", {8000, 1, 16, 3000}},
      {"11.025 kHz stereo", {11025, 2, 32, 3000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = testing::EncodeTone(c.tone);
    const auto pool = ChunkPool::Create(1024, nullptr);
    EXPECT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 0, 1024)));
    const Mp3WaveFormat format = pool->WaveFormat();
    EXPECT_EQ(format.samples_per_sec, static_cast<std::uint32_t>(c.tone.sample_rate));
    EXPECT_EQ(format.channels, c.tone.channels);
    EXPECT_EQ(format.avg_bytes_per_sec, static_cast<std::uint32_t>(c.tone.bitrate_kbps) * 125);
    EXPECT_EQ(format.format_tag, Mp3WaveFormat::kFormatTagMpegLayer3);
  }
}

TEST(ChunkPoolTest, JunkBeforeTheFormatIsDropped) {
  const auto pool = ChunkPool::Create(16000, nullptr);
  const Bytes silence(16000, 0);
  EXPECT_FALSE(pool->WriteChunk(silence));
  EXPECT_EQ(pool->ChunkSize(), 16000);
  EXPECT_EQ(pool->WaveFormat(), Mp3WaveFormat{});
  EXPECT_TRUE(pool->WriteChunk(ChunkAt(Mpeg1Stream(), 0, 0, 16000)));
}

TEST(ChunkPoolTest, FillLevels) {
  const Bytes& stream = Mpeg1Stream();
  const auto pool = ChunkPool::Create(16000, nullptr);
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 0, 16000)));
  const struct {
    int filled;
    int percent;
    bool low;
  } steps[] = {{1, 16, true}, {3, 50, true}, {6, 100, true}, {7, 100, false}, {12, 100, false}};
  std::size_t next = 1;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.filled);
    while (pool->FilledCount() < step.filled) {
      ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, next++, 16000)));
    }
    EXPECT_EQ(pool->FilledCount(), step.filled);
    EXPECT_EQ(pool->FillPercent(), step.percent);
    EXPECT_EQ(pool->IsLow(), step.low);
  }
}

TEST(ChunkPoolTest, OverflowEmptiesThePoolAndResyncs) {
  const Bytes& stream = Mpeg1Stream();
  constexpr std::size_t kSize = 16000;
  const auto pool = ChunkPool::Create(kSize, nullptr);
  std::size_t next = 0;
  for (; next < 24; ++next) {
    ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, next, kSize)));
  }
  EXPECT_EQ(pool->FilledCount(), 23);

  EXPECT_FALSE(pool->WriteChunk(ChunkAt(stream, 0, next++, kSize)));
  EXPECT_EQ(pool->FilledCount(), 0);
  EXPECT_TRUE(pool->InvariantsHold());

  const std::span<const std::uint8_t> resync_chunk = ChunkAt(stream, 0, next++, kSize);
  const std::size_t header_at = *FindFrameSync(resync_chunk);
  EXPECT_TRUE(pool->WriteChunk(resync_chunk));
  EXPECT_EQ(pool->FilledCount(), 0);
  EXPECT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, next++, kSize)));
  EXPECT_EQ(pool->FilledCount(), 1);

  Bytes taken(kSize);
  ASSERT_EQ(pool->TakeChunk(taken), static_cast<int>(kSize));
  const auto expected = resync_chunk.subspan(header_at);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), taken.begin()));
  EXPECT_EQ(taken[0], 0xFF);
  EXPECT_TRUE(pool->TakeDiscontinuity());
  EXPECT_FALSE(pool->TakeDiscontinuity());
  EXPECT_TRUE(pool->InvariantsHold());
}

// The pool in audio time, and a new connection: what waits stays playable, the chunk being
// completed is given up, and the first chunk from the new connection carries the gap.
TEST(ChunkPoolTest, HeldAudioAcrossANewConnection) {
  const Bytes& stream = Mpeg1Stream();
  constexpr std::size_t kSize = 4000;
  constexpr double kSecondsPerByte = 1.0 / 16000;  // 128 kbit/s
  const auto pool = ChunkPool::Create(kSize, nullptr);
  pool->BeginConnection();
  std::size_t first = 0;  // the chunks before it go to finding the format
  while (!pool->WriteChunk(ChunkAt(stream, 0, first, kSize))) {
    ASSERT_LT(++first, 10u);
  }
  for (std::size_t i = first + 1; i < first + 5; ++i) {
    ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, i, kSize)));
  }
  const std::size_t header_at = *FindFrameSync(ChunkAt(stream, 0, first, kSize));
  PoolFill fill = pool->Fill();
  EXPECT_EQ(fill.playable_chunks, 4);
  // Whole frames only: within one frame (417 or 418 bytes) of the bytes held.
  EXPECT_NEAR(fill.held, static_cast<double>(5 * kSize - header_at) * kSecondsPerByte, 0.027);
  // Every chunk written counts as received, also those that went to finding the format.
  EXPECT_NEAR(fill.received, static_cast<double>((first + 5) * kSize) * kSecondsPerByte, 0.027);
  EXPECT_NEAR(fill.chunk, 0.25, 0.01);
  EXPECT_NEAR(fill.capacity, 0.25 * (pool->SlotCount() - 1), 0.5);

  Bytes out(kSize);
  ASSERT_EQ(pool->TakeChunk(out), static_cast<int>(kSize));
  EXPECT_FALSE(pool->TakeDiscontinuity());
  const double after_take = pool->Fill().held;
  EXPECT_NEAR(after_take, fill.held - 0.25, 0.027);

  pool->BeginConnection();
  EXPECT_EQ(pool->Fill().received, 0.0);
  EXPECT_LT(pool->Fill().held, after_take - 0.2);  // the tail is gone
  EXPECT_EQ(pool->FilledCount(), 3);
  // The new connection starts mid-stream, somewhere else.
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 1234, 20, kSize)));
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 1234, 21, kSize)));
  EXPECT_EQ(pool->FilledCount(), 4);
  EXPECT_TRUE(pool->InvariantsHold());
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pool->TakeChunk(out), static_cast<int>(kSize));
    EXPECT_FALSE(pool->TakeDiscontinuity()) << "old chunk " << i;
  }
  ASSERT_EQ(pool->TakeChunk(out), static_cast<int>(kSize));
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_TRUE(pool->TakeDiscontinuity());
}

// The window hears of a take only when the chunk taken or the next one carries a text (it used
// to hear of every take; that cost its thread a wake-up per chunk).
TEST(ChunkPoolTest, TakeCopiesAtMostTheDestinationAndPostsThePoolNearATitle) {
  const Bytes& stream = Mpeg1Stream();
  RecordingMessageTarget target;
  auto pool = ChunkPool::Create(16000, &target);
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, i, 16000)));
    if (i == 1) {
      pool->StoreMetadata("StreamTitle='Two';");  // travels with the chunk in slot 2
    }
  }
  Bytes small(100);
  const struct {
    int slot;
    bool posted;
  } takes[] = {{0, false}, {1, true}, {2, true}, {3, false}};
  for (const auto& take : takes) {
    SCOPED_TRACE(take.slot);
    EXPECT_EQ(pool->TakeChunk(small), 100);
    EXPECT_EQ(target.QueuedCount(), take.posted ? 1u : 0u);
    if (!take.posted) {
      continue;
    }
    std::optional<Message> message = target.Next(0ms);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, UM_STREAM_METADATA);
    const auto* carried = message->PayloadAs<std::shared_ptr<ChunkPool>>();
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->get(), pool.get());
    EXPECT_EQ((*carried)->CurrentMetadata(), take.slot == 1 ? "StreamTitle='Two';" : "");
  }

  // The message keeps the pool alive after its session let go of it.
  pool->StoreMetadata("StreamTitle='Five';");
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 5, 16000)));
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 6, 16000)));
  EXPECT_EQ(pool->TakeChunk(small), 100);
  std::optional<Message> message = target.Next(0ms);
  ASSERT_TRUE(message);
  const auto* carried = message->PayloadAs<std::shared_ptr<ChunkPool>>();
  ASSERT_NE(carried, nullptr);
  const std::weak_ptr<ChunkPool> watch = pool;
  pool.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ((*carried)->FilledCount(), 1);
  message.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(ChunkPoolTest, EmptyTakePostsNothing) {
  RecordingMessageTarget target;
  const auto pool = ChunkPool::Create(16000, &target);
  Bytes out(16000);
  EXPECT_EQ(pool->TakeChunk(out), 0);
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(Mpeg1Stream(), 0, 0, 16000)));
  EXPECT_EQ(pool->TakeChunk(out), 0);
  EXPECT_EQ(target.QueuedCount(), 0u);
}

TEST(ChunkPoolTest, MetadataTravelsWithItsSlot) {
  const Bytes& stream = Mpeg1Stream();
  const auto pool = ChunkPool::Create(16000, nullptr);
  Bytes out(16000);
  EXPECT_EQ(pool->CurrentMetadata(), "");

  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 0, 16000)));  // slot 0 holds the tail
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 1, 16000)));  // slot 0 complete, w = 1
  EXPECT_TRUE(pool->StoreMetadata("StreamTitle='One';"));       // for slot 2
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 2, 16000)));
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 3, 16000)));  // slots 0..2 readable

  ASSERT_GT(pool->TakeChunk(out), 0);  // slot 0
  EXPECT_EQ(pool->CurrentMetadata(), "");
  ASSERT_GT(pool->TakeChunk(out), 0);  // slot 1; slot 2 is next
  EXPECT_EQ(pool->CurrentMetadata(), "StreamTitle='One';");
  EXPECT_EQ(pool->CurrentMetadata(), "StreamTitle='One';");
  ASSERT_GT(pool->TakeChunk(out), 0);  // slot 2; its text is cleared by the next call
  EXPECT_EQ(pool->CurrentMetadata(), "");

  // An empty metadata block clears the slot it lands on.
  EXPECT_TRUE(pool->StoreMetadata("StreamTitle='Two';"));  // slot 4
  EXPECT_TRUE(pool->StoreMetadata(""));                    // clears slot 4 again
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 4, 16000)));
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 5, 16000)));
  ASSERT_GT(pool->TakeChunk(out), 0);  // slot 3; slot 4 is next
  EXPECT_EQ(pool->CurrentMetadata(), "");
}

// The window asks once per chunk taken, but late when the decoder takes many small chunks at
// once: a title on a slot taken before the window asked must still come out, once.
TEST(ChunkPoolTest, WindowThatAsksLateStillGetsTheTitle) {
  const Bytes& stream = Mpeg1Stream();
  const auto pool = ChunkPool::Create(16000, nullptr);
  Bytes out(16000);
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 0, 16000)));
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 1, 16000)));
  EXPECT_TRUE(pool->StoreMetadata("StreamTitle='One';"));  // slot 2
  for (std::size_t i = 2; i < 7; ++i) {
    ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, i, 16000)));
    EXPECT_TRUE(pool->StoreMetadata(""));
  }
  for (int i = 0; i < 4; ++i) {
    ASSERT_GT(pool->TakeChunk(out), 0);  // slots 0 to 3; slot 4 is next
  }
  EXPECT_EQ(pool->CurrentMetadata(), "StreamTitle='One';");
  EXPECT_EQ(pool->CurrentMetadata(), "") << "reported once";
  ASSERT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->CurrentMetadata(), "");
}

TEST(ChunkPoolTest, PendingMetadataShowsWithTheFirstChunkTaken) {
  const auto pool = ChunkPool::Create(16000, nullptr);
  Bytes out(16000);
  EXPECT_FALSE(pool->StoreMetadata(""));
  EXPECT_FALSE(pool->StoreMetadata("StreamTitle='Early';"));
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(Mpeg1Stream(), 0, 0, 16000)));
  EXPECT_TRUE(pool->StoreMetadata(""));  // moves the pending text into slot 1
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(Mpeg1Stream(), 0, 1, 16000)));
  EXPECT_TRUE(pool->StoreMetadata(""));
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(Mpeg1Stream(), 0, 2, 16000)));
  ASSERT_GT(pool->TakeChunk(out), 0);  // slot 0, the first chunk played
  EXPECT_EQ(pool->CurrentMetadata(), "StreamTitle='Early';");
  EXPECT_EQ(pool->CurrentMetadata(), "StreamTitle='Early';");
  // The pending text is used once.
  ASSERT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->CurrentMetadata(), "");
}

// A SHOUTcast server sends the current title once, in its first metadata block, and empty blocks
// until the song changes. The chunks around it are dropped while the pool looks for the format;
// the title must still show when the first kept chunk is taken.
TEST(ChunkPoolTest, TitleOfADroppedChunkShowsWhenPlayingStarts) {
  const Bytes& stream = Mpeg1Stream();
  constexpr std::size_t kChunk = 1024;  // about two frames a chunk: many chunks are dropped
  const auto pool = ChunkPool::Create(static_cast<int>(kChunk), nullptr);
  std::size_t index = 0;
  int dropped = 0;
  // As the stream session does it: each chunk, then the metadata block that follows it.
  const auto write = [&](std::string_view metadata) {
    const bool kept = pool->WriteChunk(ChunkAt(stream, 0, index++, kChunk));
    dropped += kept ? 0 : 1;
    pool->StoreMetadata(metadata);
    return kept;
  };
  EXPECT_FALSE(write("StreamTitle='Only Once';"));
  while (!write("")) {
    ASSERT_LT(index, 40u);
  }
  EXPECT_GT(dropped, 2);
  while (pool->FilledCount() < 2) {
    write("");
  }
  Bytes out(kChunk);
  ASSERT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->CurrentMetadata(), "StreamTitle='Only Once';");
  ASSERT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->CurrentMetadata(), "");

  // A newer title than the one held wins.
  const auto fresh = ChunkPool::Create(static_cast<int>(kChunk), nullptr);
  index = 0;
  fresh->WriteChunk(ChunkAt(stream, 0, index++, kChunk));
  fresh->StoreMetadata("StreamTitle='Old';");
  while (!fresh->WriteChunk(ChunkAt(stream, 0, index++, kChunk))) {
    fresh->StoreMetadata("");
  }
  fresh->StoreMetadata("StreamTitle='New';");
  fresh->WriteChunk(ChunkAt(stream, 0, index++, kChunk));
  ASSERT_GT(fresh->TakeChunk(out), 0);
  EXPECT_EQ(fresh->CurrentMetadata(), "StreamTitle='New';");
}

TEST(ChunkPoolTest, MetadataIsCutAt4099Bytes) {
  const auto pool = ChunkPool::Create(16000, nullptr);
  Bytes out(16000);
  EXPECT_FALSE(pool->StoreMetadata(std::string(5000, 'm')));
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(Mpeg1Stream(), 0, 0, 16000)));
  EXPECT_TRUE(pool->StoreMetadata(""));
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(Mpeg1Stream(), 0, 1, 16000)));
  ASSERT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->CurrentMetadata(), std::string(4099, 'm'));
}

TEST(ChunkPoolTest, UnderrunIsReportedOncePerUnderrun) {
  const Bytes& stream = Mpeg1Stream();
  const auto pool = ChunkPool::Create(16000, nullptr);
  int underruns = 0;
  pool->SetUnderrunObserver([&underruns] { ++underruns; });
  Bytes out(16000);
  EXPECT_EQ(pool->TakeChunk(out), 0);  // nothing was ever taken: no underrun
  EXPECT_EQ(underruns, 0);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, i, 16000)));
  }
  EXPECT_GT(pool->TakeChunk(out), 0);
  EXPECT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(underruns, 0);
  EXPECT_EQ(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->TakeChunk(out), 0);
  EXPECT_EQ(underruns, 1);
  ASSERT_TRUE(pool->WriteChunk(ChunkAt(stream, 0, 3, 16000)));
  EXPECT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->TakeChunk(out), 0);
  EXPECT_EQ(underruns, 2);
}

// Chunks hold about a quarter second by the announced bit rate, 2048 to 4096 bytes (2048 when
// none is announced), so audio becomes playable in small steps (the start mark counts in audio
// time); the table changed with that rule from whole intervals.
TEST(ChunkPoolTest, PlanChunks) {
  const struct {
    std::int32_t meta_interval;
    std::int32_t bitrate;
    int chunk_size;
    int chunks_per_interval;
  } cases[] = {
      {16000, 128, 4000, 4},   {16000, 64, 2000, 8},  {16000, 320, 4000, 4},
      {16000, 0, 2000, 8},     {16000, 96, 2000, 8},  {8192, 128, 2048, 4},
      {98304, 128, 3072, 32},  {1024, 128, 1024, 1},  {45000, 128, 3750, 12},
      {131072, 128, 2048, 64}, {98305, 128, 4000, 0}, {98317, 128, 4000, 0},
      {4097, 128, 4000, 0},    {1023, 128, 4000, 0},  {0, 128, 4000, 0},
      {-5, 128, 4000, 0},      {0, 0, 2048, 0},       {0, 96, 3000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.meta_interval << " at " << c.bitrate);
    const ChunkPool::ChunkPlan plan = ChunkPool::PlanChunks(c.meta_interval, c.bitrate);
    EXPECT_EQ(plan.chunk_size, c.chunk_size);
    EXPECT_EQ(plan.chunks_per_interval, c.chunks_per_interval);
  }
}

}  // namespace
}  // namespace kestrune
