#pragma once

#include "stream/pool_fill.h"

namespace kestrune {

// Playing starts once this much audio is held. At line rate 1.25 s, and at least 0.75 s beyond
// the chunk being completed (audio becomes playable a chunk at a time), covers a slow packet
// or two; with the half second that finding the stream's format takes, first sound comes under
// 2 s after the header at any bit rate. A station that has delivered slower than real time over its
// first seconds needs more in hand, in proportion to its shortfall over the next half-minute;
// a connect burst that is already 2 s ahead of real time starts at once whatever else holds. It
// never asks for more than half of what the pool can hold.
double StartMark(const PoolFill& fill);

// Playing resumes, after the pool ran empty `underruns` times (at least 1), once this much is
// held: the line-rate start mark doubled for every underrun so far (at most 16 times), never
// more than three quarters of the pool. A stream that ran dry delivers slower than it plays or
// in gaps; at a shortfall of s seconds per second the time to the next pause is mark / s, so
// each doubling doubles the time between pauses, while one pause on a stream that merely
// hiccupped costs only a few seconds. The arrival rate is left out here: a single gap would
// make a station look slow for a long time after it.
double ResumeMark(const PoolFill& fill, int underruns);

// True when playing may start or resume at `mark`: that much audio is held and the decoder has
// at least one chunk to take.
bool ReachedMark(const PoolFill& fill, double mark);

// How far the pool is towards `mark`, 0 to 100.
int MarkPercent(const PoolFill& fill, double mark);

}  // namespace kestrune
