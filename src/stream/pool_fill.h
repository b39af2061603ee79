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

}  // namespace kestrune
