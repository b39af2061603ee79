#include "stream/play_marks.h"

#include <algorithm>
#include <cmath>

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
