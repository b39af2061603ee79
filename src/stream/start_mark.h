#pragma once

namespace kestrune {

// What the playback graph sees of a pool when it decides to start or to resume. Times are in
// seconds of audio, except `elapsed`, which is wall-clock time.
struct PoolFill {
  double held = 0.0;        // audio in the pool: the complete chunks and the one being completed
  int playable_chunks = 0;  // complete chunks the decoder may take now
  // Audio received since the current connection's response header, in whole chunks (also those
  // dropped while the format was looked for, timed at the stream's own rate).
  double received = 0.0;
  double elapsed = 0.0;   // wall-clock seconds since that header
  double chunk = 0.0;     // audio in one chunk: the step in which audio becomes playable
  double capacity = 0.0;  // audio the pool holds when full; 0 while unknown
  // Audio of the chunk taken last not yet played, if the decoder plays it from the moment it
  // took it: what the sink still has when the pool is empty.
  double in_flight = 0.0;
  // Audio stored since that header, in whole chunks of whole frames: it grows only with audio
  // that can be played.
  double stored = 0.0;
};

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
