#include "stream/chunk_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "format_fixture.h"
#include "mp3_fixture.h"
#include "platform/recording_message_target.h"

namespace kestrune {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// 30 s of MPEG-1, 44.1 kHz, 128 kbit/s.
const Bytes& Mpeg1Stream() {
  static const Bytes stream = testing::EncodeTone({44100, 2, 128, 30000});
  return stream;
}

std::span<const std::uint8_t> ChunkAt(std::span<const std::uint8_t> stream, std::size_t start,
                                      std::size_t index, std::size_t size) {
  return stream.subspan(start + index * size, size);
}

// Writes pieces of `piece` bytes from `at` on until `filled` chunks wait; returns where it got.
std::size_t FillTo(ChunkPool& pool, std::span<const std::uint8_t> stream, std::size_t at,
                   int filled, std::size_t piece = 4096) {
  while (pool.FilledCount() < filled && at + piece <= stream.size()) {
    pool.WriteChunk(stream.subspan(at, piece));
    at += piece;
  }
  return at;
}

Bytes TakeAll(ChunkPool& pool, std::vector<std::size_t>* lengths = nullptr) {
  Bytes all;
  Bytes out(static_cast<std::size_t>(pool.ChunkSize()) + 16);
  for (int taken = pool.TakeChunk(out); taken > 0; taken = pool.TakeChunk(out)) {
    all.insert(all.end(), out.begin(), out.begin() + taken);
    if (lengths != nullptr) {
      lengths->push_back(static_cast<std::size_t>(taken));
    }
  }
  return all;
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
    pool->WriteChunk(std::span(stream).first(16));
    EXPECT_EQ(pool->ChunkSize(), c.storage ? c.chunk_size : 0);
    EXPECT_EQ(pool->FilledCount(), 0);
    EXPECT_TRUE(pool->IsLow());
    if (c.low_water == 0) {
      EXPECT_EQ(pool->FillPercent(), -1);
    }
    EXPECT_TRUE(pool->InvariantsHold());
  }
}

// Joined in the middle of a frame: the chunks are the stream from a frame header on, without a
// gap, each of whole frames and at most the chunk size, whatever pieces the bytes came in.
TEST(ChunkPoolTest, ChunksAreWholeFramesFromAFrameHeaderOn) {
  const Bytes& stream = Mpeg1Stream();
  const std::vector<testing::FrameInfo> frames = testing::WalkFrames(stream);
  std::vector<std::size_t> starts;
  for (const auto& frame : frames) {
    starts.push_back(frame.offset);
  }
  const std::size_t join = frames[30].offset + 100;
  for (const std::size_t piece : {std::size_t{1000}, std::size_t{4000}, std::size_t{16000}}) {
    SCOPED_TRACE(piece);
    const auto pool = ChunkPool::Create(4000, nullptr);
    pool->BeginConnection(FormatHint::kMpeg);
    FillTo(*pool, stream, join, 20, piece);
    ASSERT_GE(pool->FilledCount(), 20);
    EXPECT_EQ(pool->Format().codec, AudioCodec::kMp3);
    EXPECT_EQ(pool->Format().sample_rate, 44100u);
    EXPECT_EQ(pool->WaveFormat().avg_bytes_per_sec, 16000u);
    std::vector<std::size_t> lengths;
    const Bytes taken = TakeAll(*pool, &lengths);
    const auto found = std::search(stream.begin() + static_cast<std::ptrdiff_t>(join), stream.end(),
                                   taken.begin(), taken.begin() + 64);
    ASSERT_NE(found, stream.end());
    std::size_t at = static_cast<std::size_t>(found - stream.begin());
    EXPECT_TRUE(
        std::equal(taken.begin(), taken.end(), stream.begin() + static_cast<std::ptrdiff_t>(at)));
    for (const std::size_t length : lengths) {
      EXPECT_LE(length, 4000u);
      EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), at)) << at;
      at += length;
    }
    EXPECT_TRUE(pool->InvariantsHold());
  }
}

// This stream holds a false MPEG-2.5 sync (11025 Hz) before its 21st real header; without the
// check of the following frame the pool took its format from it.
TEST(ChunkPoolTest, FalseSyncsInTheAudioGiveNoFormat) {
  const Bytes& stream = Mpeg1Stream();
  const auto pool = ChunkPool::Create(1024, nullptr);
  for (std::size_t i = 0; i < 40 && pool->Format().codec == AudioCodec::kNone; ++i) {
    pool->WriteChunk(ChunkAt(stream, 0, i, 1024));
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
  EXPECT_FALSE(pool->FormatRefused());
}

// AAC and Ogg go through the same ring: whole frames (pages) per chunk, the format for the
// source's caps, and an Ogg stream's own title as the window's metadata text.
TEST(ChunkPoolTest, AacAndOggAreCutAtTheirFrames) {
  testing::OggSettings vorbis;
  vorbis.audio_pages = 40;
  testing::OggSettings opus;
  opus.opus = true;
  opus.comments = {"title=Lantern"};
  opus.audio_pages = 40;
  const struct {
    std::string name;
    testing::Framed stream;
    StreamFormat format;
    std::string first_text;
  } cases[] = {
      {"aac", testing::MakeAdts({}), {AudioCodec::kAac, 44100, 2, 0, 4}, ""},
      {"vorbis",
       testing::MakeOgg(vorbis),
       {AudioCodec::kVorbis, 44100, 2, 0, 0},
       "StreamTitle='Nadia Reyes - Salt Road';"},
      {"opus",
       testing::MakeOgg(opus),
       {AudioCodec::kOpus, 48000, 2, 0, 0},
       "StreamTitle='Lantern';"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pool = ChunkPool::Create(4000, nullptr);
    pool->BeginConnection();
    for (std::size_t at = 0; at < c.stream.bytes.size(); at += 1000) {
      pool->WriteChunk(std::span(c.stream.bytes)
                           .subspan(at, std::min<std::size_t>(1000, c.stream.bytes.size() - at)));
    }
    EXPECT_EQ(pool->Format(), c.format);
    EXPECT_EQ(pool->WaveFormat(), Mp3WaveFormat{});
    Bytes out(4000);
    const int first = pool->TakeChunk(out);
    ASSERT_GT(first, 0);
    EXPECT_EQ(pool->CurrentMetadata(), c.first_text);
    std::vector<std::size_t> lengths = {static_cast<std::size_t>(first)};
    Bytes all(out.begin(), out.begin() + first);
    const Bytes rest = TakeAll(*pool, &lengths);
    all.insert(all.end(), rest.begin(), rest.end());
    // The stream from its start, cut only where a frame (page) begins; its last frame waits
    // for the chunk it belongs to.
    EXPECT_TRUE(std::equal(all.begin(), all.end(), c.stream.bytes.begin()));
    EXPECT_GE(all.size() + 4000, c.stream.bytes.size());
    std::size_t at = 0;
    for (const std::size_t length : lengths) {
      EXPECT_LE(length, 4000u);
      EXPECT_TRUE(std::binary_search(c.stream.offsets.begin(), c.stream.offsets.end(), at)) << at;
      at += length;
    }
    EXPECT_TRUE(pool->InvariantsHold());
  }
}

TEST(ChunkPoolTest, BytesOfNoFormatAreRefusedWithinTheSearchLimit) {
  const Bytes junk = testing::Filler(FormatFinder::kSearchLimit + 4096);
  const auto pool = ChunkPool::Create(4096, nullptr);
  std::size_t at = 0;
  for (; at < junk.size() && !pool->FormatRefused(); at += 4096) {
    EXPECT_FALSE(pool->WriteChunk(std::span(junk).subspan(at, 4096)));
  }
  EXPECT_TRUE(pool->FormatRefused());
  EXPECT_LE(at, FormatFinder::kSearchLimit + 4096);
  EXPECT_EQ(pool->Format().codec, AudioCodec::kNone);
}

// The decoder was plugged for the first connection's format; a station that comes back with
// another one cannot go on in it.
TEST(ChunkPoolTest, ANewConnectionInAnotherFormatIsRefused) {
  const auto pool = ChunkPool::Create(4000, nullptr);
  FillTo(*pool, Mpeg1Stream(), 0, 3);
  pool->BeginConnection(FormatHint::kAac);
  const testing::Framed aac = testing::MakeAdts({});
  pool->WriteChunk(aac.bytes);
  EXPECT_TRUE(pool->FormatRefused());
  EXPECT_EQ(pool->Format().codec, AudioCodec::kMp3);

  // The same format again is welcome.
  const auto same = ChunkPool::Create(4000, nullptr);
  FillTo(*same, Mpeg1Stream(), 0, 3);
  same->BeginConnection(FormatHint::kAac);  // mislabelled: the bytes decide
  const int before = same->FilledCount();
  FillTo(*same, Mpeg1Stream(), 50000, before + 3);
  EXPECT_FALSE(same->FormatRefused());
  EXPECT_GE(same->FilledCount(), before + 3);
}

TEST(ChunkPoolTest, FillLevels) {
  const Bytes& stream = Mpeg1Stream();
  const auto pool = ChunkPool::Create(16000, nullptr);
  const struct {
    int filled;
    int percent;
    bool low;
  } steps[] = {{1, 16, true}, {3, 50, true}, {6, 100, true}, {7, 100, false}, {12, 100, false}};
  std::size_t at = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.filled);
    at = FillTo(*pool, stream, at, step.filled, 500);
    EXPECT_EQ(pool->FilledCount(), step.filled);
    EXPECT_EQ(pool->FillPercent(), step.percent);
    EXPECT_EQ(pool->IsLow(), step.low);
  }
}

// A full pool is emptied by the next chunk, which then plays first, marked as after a gap; it
// still begins at a frame header, as the aligner never loses its place.
TEST(ChunkPoolTest, OverflowEmptiesThePoolAndGoesOnAtAFrame) {
  const Bytes& stream = Mpeg1Stream();
  constexpr std::size_t kSize = 16000;
  const auto pool = ChunkPool::Create(kSize, nullptr);
  std::size_t at = FillTo(*pool, stream, 0, 23, 1000);
  EXPECT_EQ(pool->FilledCount(), 23);
  while (pool->FilledCount() != 1) {
    ASSERT_LT(at + 1000, stream.size());
    pool->WriteChunk(std::span(stream).subspan(at, 1000));
    at += 1000;
  }
  EXPECT_TRUE(pool->InvariantsHold());
  Bytes taken(kSize);
  ASSERT_GT(pool->TakeChunk(taken), 0);
  EXPECT_EQ(taken[0], 0xFF);
  EXPECT_TRUE(IsMp3FrameHeader(taken[0], taken[1], taken[2], taken[3]));
  EXPECT_TRUE(pool->TakeDiscontinuity());
  EXPECT_FALSE(pool->TakeDiscontinuity());
}

// The pool in audio time, and a new connection: what waits stays playable, the whole frames of
// the last connection join it, and the first chunk from the new connection carries the gap.
TEST(ChunkPoolTest, HeldAudioAcrossANewConnection) {
  const Bytes& stream = Mpeg1Stream();
  constexpr std::size_t kSize = 4000;
  constexpr double kFrame = 1152.0 / 44100;
  const auto pool = ChunkPool::Create(kSize, nullptr);
  pool->BeginConnection();
  const std::size_t written = FillTo(*pool, stream, 0, 4, 1000);
  PoolFill fill = pool->Fill();
  EXPECT_EQ(fill.playable_chunks, 4);
  // Every byte written counts as received, also those that went to finding the format.
  EXPECT_NEAR(fill.received, static_cast<double>(written) / 16000, 0.03);
  // What is held: the chunks and the whole frames waiting for the next, within a frame of what
  // came after the format's header.
  EXPECT_LT(fill.held, static_cast<double>(written) / 16000);
  EXPECT_GT(fill.held, 4 * (kSize - 418) / 16000.0);
  EXPECT_NEAR(fill.chunk, 0.25, 0.01);
  EXPECT_NEAR(fill.capacity, 0.25 * (pool->SlotCount() - 1), 0.5);

  Bytes out(kSize);
  ASSERT_GT(pool->TakeChunk(out), 0);
  EXPECT_FALSE(pool->TakeDiscontinuity());
  const double after_take = pool->Fill().held;
  EXPECT_NEAR(after_take, fill.held - 9 * kFrame, kFrame + 0.001);

  pool->BeginConnection();
  EXPECT_EQ(pool->Fill().received, 0.0);
  EXPECT_NEAR(pool->Fill().held, after_take, kFrame + 0.001);  // only a partial frame is lost
  const int old_chunks = pool->FilledCount();
  EXPECT_GE(old_chunks, 3);
  // The new connection starts mid-stream, somewhere else.
  FillTo(*pool, stream, 91234, old_chunks + 2, 1000);
  EXPECT_TRUE(pool->InvariantsHold());
  for (int i = 0; i < old_chunks; ++i) {
    ASSERT_GT(pool->TakeChunk(out), 0);
    EXPECT_FALSE(pool->TakeDiscontinuity()) << "old chunk " << i;
  }
  ASSERT_GT(pool->TakeChunk(out), 0);
  EXPECT_TRUE(IsMp3FrameHeader(out[0], out[1], out[2], out[3]));
  EXPECT_TRUE(pool->TakeDiscontinuity());
}

// The window hears of a take only when the chunk taken or the next one carries a text (it used
// to hear of every take; that cost its thread a wake-up per chunk).
TEST(ChunkPoolTest, TakeCopiesAtMostTheDestinationAndPostsThePoolNearATitle) {
  const Bytes& stream = Mpeg1Stream();
  RecordingMessageTarget target;
  auto pool = ChunkPool::Create(16000, &target);
  std::size_t at = FillTo(*pool, stream, 0, 2, 1000);
  pool->StoreMetadata("StreamTitle='Two';");  // travels with the next chunk stored, the third
  at = FillTo(*pool, stream, at, 5, 1000);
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
  FillTo(*pool, stream, at, 3, 1000);
  EXPECT_EQ(pool->TakeChunk(small), 100);
  std::optional<Message> message = target.Next(0ms);
  ASSERT_TRUE(message);
  const auto* carried = message->PayloadAs<std::shared_ptr<ChunkPool>>();
  ASSERT_NE(carried, nullptr);
  const std::weak_ptr<ChunkPool> watch = pool;
  pool.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ((*carried)->FilledCount(), 2);
  message.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(ChunkPoolTest, EmptyTakePostsNothing) {
  RecordingMessageTarget target;
  const auto pool = ChunkPool::Create(16000, &target);
  Bytes out(16000);
  EXPECT_EQ(pool->TakeChunk(out), 0);
  pool->WriteChunk(ChunkAt(Mpeg1Stream(), 0, 0, 16000));
  EXPECT_EQ(pool->TakeChunk(out), 0);
  EXPECT_EQ(target.QueuedCount(), 0u);
}

TEST(ChunkPoolTest, MetadataTravelsWithItsChunk) {
  const Bytes& stream = Mpeg1Stream();
  const auto pool = ChunkPool::Create(16000, nullptr);
  Bytes out(16000);
  EXPECT_EQ(pool->CurrentMetadata(), "");

  std::size_t at = FillTo(*pool, stream, 0, 2, 1000);
  pool->StoreMetadata("StreamTitle='One';");  // for the third chunk
  pool->StoreMetadata("");                    // says nothing new: changes nothing
  at = FillTo(*pool, stream, at, 4, 1000);

  ASSERT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->CurrentMetadata(), "");
  ASSERT_GT(pool->TakeChunk(out), 0);  // the third is next
  EXPECT_EQ(pool->CurrentMetadata(), "StreamTitle='One';");
  EXPECT_EQ(pool->CurrentMetadata(), "StreamTitle='One';");
  ASSERT_GT(pool->TakeChunk(out), 0);  // its text is cleared by the next call
  EXPECT_EQ(pool->CurrentMetadata(), "");

  // Of two texts before one chunk, the later wins.
  pool->StoreMetadata("StreamTitle='Two';");
  pool->StoreMetadata("StreamTitle='Three';");
  FillTo(*pool, stream, at, 3, 1000);
  ASSERT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->CurrentMetadata(), "StreamTitle='Three';");
}

// The window asks once per chunk taken, but late when the decoder takes many small chunks at
// once: a title on a slot taken before the window asked must still come out, once.
TEST(ChunkPoolTest, WindowThatAsksLateStillGetsTheTitle) {
  const Bytes& stream = Mpeg1Stream();
  const auto pool = ChunkPool::Create(16000, nullptr);
  Bytes out(16000);
  std::size_t at = FillTo(*pool, stream, 0, 2, 1000);
  pool->StoreMetadata("StreamTitle='One';");  // the third chunk
  FillTo(*pool, stream, at, 7, 1000);
  for (int i = 0; i < 4; ++i) {
    ASSERT_GT(pool->TakeChunk(out), 0);
  }
  EXPECT_EQ(pool->CurrentMetadata(), "StreamTitle='One';");
  EXPECT_EQ(pool->CurrentMetadata(), "") << "reported once";
  ASSERT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->CurrentMetadata(), "");
}

// A SHOUTcast server sends the current title once, in its first metadata block, and empty blocks
// until the song changes. The bytes around it are dropped while the pool looks for the format;
// the title must still show when the first chunk is taken.
TEST(ChunkPoolTest, TitleOfDroppedBytesShowsWhenPlayingStarts) {
  const Bytes& stream = Mpeg1Stream();
  constexpr std::size_t kChunk = 1024;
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
}

TEST(ChunkPoolTest, MetadataIsCutAt4099Bytes) {
  const auto pool = ChunkPool::Create(16000, nullptr);
  Bytes out(16000);
  pool->StoreMetadata(std::string(5000, 'm'));
  FillTo(*pool, Mpeg1Stream(), 0, 1, 1000);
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
  const std::size_t at = FillTo(*pool, stream, 0, 2, 1000);
  EXPECT_GT(pool->TakeChunk(out), 0);
  EXPECT_GT(pool->TakeChunk(out), 0);
  EXPECT_EQ(underruns, 0);
  EXPECT_EQ(pool->TakeChunk(out), 0);
  EXPECT_EQ(pool->TakeChunk(out), 0);
  EXPECT_EQ(underruns, 1);
  FillTo(*pool, stream, at, 1, 1000);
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
