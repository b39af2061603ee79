#include "stream/play_marks.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Bytes of audio per second at `kbps`, and the seconds in one 4096-byte chunk.
constexpr double Rate(int kbps) {
  return kbps * 125.0;
}
constexpr double ChunkSeconds(int kbps) {
  return 4096 / Rate(kbps);
}
constexpr double BurstSeconds(int kbps) {
  return 65536 / Rate(kbps);
}

TEST(PlayMarksTest, InAudioTimeByBitRateArrivalAndPool) {
  const struct {
    const char* name;
    PoolFill fill;
    double mark;
    bool reached;
  } cases[] = {
      // Line rate: received keeps pace with the clock; the chunk being completed is held too.
      {"64 kbit/s at line rate, 1.3 s in",
       {.held = 1.25,
        .playable_chunks = 1,
        .received = 1.3,
        .elapsed = 1.3,
        .chunk = ChunkSeconds(64)},
       1.262,
       false},
      {"64 kbit/s at line rate, 1.6 s in",
       {.held = 1.55,
        .playable_chunks = 2,
        .received = 1.6,
        .elapsed = 1.6,
        .chunk = ChunkSeconds(64)},
       1.262,
       true},
      {"128 kbit/s at line rate, 1.2 s in",
       {.held = 1.2,
        .playable_chunks = 4,
        .received = 1.2,
        .elapsed = 1.2,
        .chunk = ChunkSeconds(128)},
       1.25,
       false},
      {"128 kbit/s at line rate, 1.35 s in",
       {.held = 1.3,
        .playable_chunks = 5,
        .received = 1.35,
        .elapsed = 1.35,
        .chunk = ChunkSeconds(128)},
       1.25,
       true},
      {"320 kbit/s at line rate, 1.35 s in",
       {.held = 1.3,
        .playable_chunks = 12,
        .received = 1.35,
        .elapsed = 1.35,
        .chunk = ChunkSeconds(320)},
       1.25,
       true},
      // A 64 KB connect burst: at once, whatever the bit rate.
      {"64 kbit/s, burst",
       {.held = BurstSeconds(64),
        .playable_chunks = 15,
        .received = BurstSeconds(64),
        .elapsed = 0.05,
        .chunk = ChunkSeconds(64)},
       1.262,
       true},
      {"128 kbit/s, burst",
       {.held = BurstSeconds(128),
        .playable_chunks = 15,
        .received = BurstSeconds(128),
        .elapsed = 0.05,
        .chunk = ChunkSeconds(128)},
       1.25,
       true},
      {"320 kbit/s, burst of 1.6 s",
       {.held = 1.6,
        .playable_chunks = 15,
        .received = 1.64,
        .elapsed = 0.05,
        .chunk = ChunkSeconds(320)},
       1.25,
       true},
      // Varying bit rate: the seconds come from the frames; big chunks of quiet low-rate audio
      // need a chunk more in hand, but a 2 s burst still starts at once.
      {"VBR, 1.5 s chunks, line rate",
       {.held = 2.2, .playable_chunks = 1, .received = 2.3, .elapsed = 2.3, .chunk = 1.5},
       2.25,
       false},
      {"VBR, 1.5 s chunks, burst",
       {.held = 2.4, .playable_chunks = 1, .received = 2.5, .elapsed = 0.1, .chunk = 1.5},
       2.0,
       true},
      // Three quarters of real time over 4 s (counting the chunk under way) needs 30 s x 25 %
      // more, or half of a small pool.
      {"slow station",
       {.held = 3.0,
        .playable_chunks = 10,
        .received = 2.744,
        .elapsed = 4.0,
        .chunk = ChunkSeconds(128)},
       8.75,
       false},
      {"slow station in a small pool",
       {.held = 3.0,
        .playable_chunks = 10,
        .received = 2.744,
        .elapsed = 4.0,
        .chunk = ChunkSeconds(128),
        .capacity = 12.0},
       6.0,
       false},
      // Enough seconds, but all of them in the chunk still being completed.
      {"nothing playable yet",
       {.held = 2.0, .received = 2.0, .elapsed = 2.0, .chunk = ChunkSeconds(128)},
       1.25,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double mark = StartMark(c.fill);
    EXPECT_NEAR(mark, c.mark, 1e-3);
    EXPECT_EQ(ReachedMark(c.fill, mark), c.reached);
  }
}

TEST(PlayMarksTest, ResumeMarkDoublesWithEveryUnderrunWithinThePool) {
  const PoolFill fill{
      .received = 100.0, .elapsed = 100.0, .chunk = ChunkSeconds(128), .capacity = 24.0};
  const struct {
    int underruns;
    double mark;
  } cases[] = {{0, 2.5}, {1, 2.5}, {2, 5.0}, {3, 10.0}, {4, 18.0}, {9, 18.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.underruns);
    EXPECT_DOUBLE_EQ(ResumeMark(fill, c.underruns), c.mark);
  }
}

TEST(PlayMarksTest, PercentTowardsTheMark) {
  const struct {
    double held;
    double mark;
    int percent;
  } cases[] = {{0.0, 1.5, 0},   {0.75, 1.5, 50}, {1.49, 1.5, 99},
               {1.5, 1.5, 100}, {9.0, 1.5, 100}, {0.0, 0.0, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    EXPECT_EQ(MarkPercent(PoolFill{.held = c.held, .playable_chunks = 1}, c.mark), c.percent);
  }
}

}  // namespace
}  // namespace kestrune
