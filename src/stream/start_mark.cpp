#include "stream/start_mark.h"

#include <algorithm>
#include <cmath>

#include "stream/mp3_frame.h"

namespace kestrune {
namespace {

constexpr double kLineRateMark = 1.25;
// Audio beyond one chunk that must be in hand: audio becomes playable a chunk at a time.
constexpr double kChunkMargin = 0.75;
constexpr double kBurstLead = 2.0;
// The arrival rate is judged only after this long (packets make shorter spans misleading), and
// only a rate clearly below real time counts as slow.
constexpr double kRateWindow = 2.0;
constexpr double kSlowRatio = 0.9;
constexpr double kSlowHorizon = 30.0;
constexpr int kMaxDoublings = 4;

double CappedAt(double mark, double capacity, double share) {
  return capacity > 0.0 ? std::min(mark, capacity * share) : mark;
}

// The mark at line rate, before the arrival rate is looked at.
double LineRateMark(const PoolFill& fill) {
  return std::max(kLineRateMark, fill.chunk + kChunkMargin);
}

}  // namespace

void FrameClock::Restart() {
  to_next_ = 0;
  held_ = 0;
}

double FrameClock::Feed(std::span<const std::uint8_t> bytes) {
  double seconds = 0.0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (to_next_ > 0) {
      const std::size_t skip = std::min(to_next_, bytes.size() - i);
      i += skip;
      to_next_ -= skip;
      continue;
    }
    header_[held_++] = bytes[i++];
    if (held_ < header_.size()) {
      continue;
    }
    const std::size_t length = IsMp3FrameHeader(header_[0], header_[1], header_[2], header_[3])
                                   ? Mp3FrameLength(header_[1], header_[2])
                                   : 0;
    if (length >= header_.size()) {
      seconds += Mp3FrameSeconds(header_[1], header_[2]);
      to_next_ = length - header_.size();
      held_ = 0;
    } else {
      std::copy(header_.begin() + 1, header_.end(), header_.begin());
      held_ = header_.size() - 1;
    }
  }
  return seconds;
}

double StartMark(const PoolFill& fill) {
  double mark = LineRateMark(fill);
  // Received audio is counted in whole chunks: the chunk under way is given the benefit.
  const double arrived = fill.received + fill.chunk;
  if (fill.elapsed >= kRateWindow && arrived < fill.elapsed * kSlowRatio) {
    mark += kSlowHorizon * (1.0 - arrived / fill.elapsed);
  }
  if (fill.received >= fill.elapsed + kBurstLead) {
    mark = std::min(mark, kBurstLead);
  }
  return CappedAt(mark, fill.capacity, 0.5);
}

double ResumeMark(const PoolFill& fill, int underruns) {
  const int doublings = std::clamp(underruns, 1, kMaxDoublings);
  return CappedAt(LineRateMark(fill) * std::ldexp(1.0, doublings), fill.capacity, 0.75);
}

bool ReachedMark(const PoolFill& fill, double mark) {
  return fill.playable_chunks > 0 && fill.held >= mark;
}

int MarkPercent(const PoolFill& fill, double mark) {
  if (mark <= 0.0 || fill.held >= mark) {
    return 100;
  }
  return std::clamp(static_cast<int>(fill.held * 100.0 / mark), 0, 100);
}

}  // namespace kestrune
