#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_target.h"
#include "stream/format_finder.h"
#include "stream/frame_aligner.h"
#include "stream/mp3_frame.h"
#include "stream/pool_fill.h"
#include "stream/stream_format.h"

namespace kestrune {

// The buffer between a station's socket and the decoder: a fixed budget of audio cut into
// frame-aligned chunks, each slot with room for the metadata text that travels with it.
//
// The producer side finds the stream's format in its bytes (FormatFinder) and hands them to the
// aligner of that format (FrameAligner: MPEG audio frames, ADTS frames, Ogg pages), which cuts
// chunks that begin and end on frame boundaries and times them in seconds of audio. The ring
// itself only holds slots.
//
// Threads:
//   producer (the stream thread): WriteChunk(), StoreMetadata(), BeginConnection(),
//     FormatRefused();
//   consumer (the source element's streaming thread): TakeChunk(), WaitAndTakeChunk(),
//     WaitForChunk(), TakeDiscontinuity();
//   anyone (graph thread, window, the session): FilledCount(), IsLow(), FillPercent(),
//     Fill(), ChunkSize(), Format(), WaveFormat(), CurrentMetadata(), CancelWaits(), AllowWaits().
// One mutex guards both indices, every slot and every metadata text. A caller that holds its own
// lock while calling in (the source element's state lock) must always take that lock first; the
// pool never calls out while holding its mutex.
//
// Ring (slot count n, indices r = read, w = write, both in 0..n-1):
//
//     r               w
//   [ full ][ full ][ free ]...[ free ]
//
//   - slots r, r+1, ..., w-1 (mod n) hold complete chunks of 1 to chunk-size bytes; they are
//     what the consumer may take; slot w is the next one written;
//   - empty when r == w; full when (w + 1) mod n == r, so at most n - 1 chunks wait;
//   - the concatenation of the readable slots is the station's audio from a frame boundary on;
//     a slot after a gap (a new connection, or audio thrown away) carries the gap mark. A chunk
//     that finds the pool full empties it first (r = w): what waited is stale by then.
// Storage is made by the first write and never reallocated afterwards.
//
// The pool travels as a std::shared_ptr: the UM_STREAM_METADATA message that TakeChunk() posts
// carries one, so a message still queued after the session ended never reaches a freed pool.
class ChunkPool : public std::enable_shared_from_this<ChunkPool> {
  struct PassKey {};

 public:
  static constexpr int kCapacityBytes = 393216;
  // The largest chunk for which at least 4 slots fit.
  static constexpr int kMaxChunkSize = kCapacityBytes / 4;
  // Smaller chunks would need so many slots (each with its metadata text) that a station could
  // make the pool ask for gigabytes with a tiny icy-metaint; the storage is then not made.
  static constexpr int kMinChunkSize = 1024;
  // Audio becomes playable a chunk at a time, so chunks are kept small: about a quarter second
  // of audio by the station's announced bit rate, between kSmallChunkSize and kDefaultChunkSize
  // bytes (kSmallChunkSize when no rate is announced). Fewer, larger chunks cost less per
  // second; smaller ones let playing start sooner and ride out a late packet.
  static constexpr int kDefaultChunkSize = 4096;
  static constexpr int kSmallChunkSize = 2048;
  static constexpr std::size_t kMaxMetadataBytes = 4099;

  // A pool for chunks of `chunk_size` bytes that posts UM_STREAM_METADATA to `notify_target`
  // (which may be null, and must outlive the pool's consumer). Null only when out of memory.
  static std::shared_ptr<ChunkPool> Create(int chunk_size, MessageTarget* notify_target);

  // How a session cuts a stream whose header gave `meta_interval` and `bitrate_kbps` (0: not
  // given) into chunks of at most the size above. With chunks_per_interval k > 0 every metadata
  // block follows exactly k chunks: the interval is split into the fewest equal chunks of at
  // most that size and at least kMinChunkSize. With 0 (no such split) the chunks have that size
  // and the session counts audio bytes towards the next metadata block apart from the bytes of
  // the current chunk.
  struct ChunkPlan {
    int chunk_size = kDefaultChunkSize;
    int chunks_per_interval = 0;
  };
  static ChunkPlan PlanChunks(std::int32_t meta_interval, std::int32_t bitrate_kbps);

  ChunkPool(PassKey, int chunk_size, MessageTarget* notify_target);
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // Producer. Takes the station's next audio bytes, any amount. Until the format is known they
  // are looked at for it; from then on they are cut into chunks, each stored as soon as it is
  // complete. False when the bytes were dropped: no storage, the format still being looked for,
  // or refused.
  bool WriteChunk(std::span<const std::uint8_t> chunk);

  // Producer. A connection to the station begins, whose Content-Type suggests `hint`: its
  // format is looked for anew (a station may have changed it; only the format already playing
  // is taken), the whole frames of the last connection are stored and its partial frame given
  // up, and the first chunk of the new connection carries the discontinuity mark. What waits in
  // the pool stays playable. Also restarts the arrival clock of Fill().
  void BeginConnection(FormatHint hint = FormatHint::kNone);

  // Producer. True once the current connection's bytes turned out to be no format the pool can
  // cut (none within FormatFinder::kSearchLimit bytes), or another format than the one the pool
  // already holds: the session cannot go on with it.
  bool FormatRefused() const;

  // Producer. Attaches `text` (read up to its first NUL, cut to kMaxMetadataBytes) to the next
  // chunk stored, so it shows when that chunk is taken; of texts that come before it, the latest
  // wins. An empty text (a metadata block that says nothing new) changes nothing.
  void StoreMetadata(std::string_view text);

  // Consumer. Copies the oldest complete chunk (at most destination.size() bytes), frees its
  // slot, then, when that chunk or the next one carries a metadata text, posts
  // UM_STREAM_METADATA with the pool as payload. 0 when the pool is empty; never waits.
  int TakeChunk(std::span<std::uint8_t> destination);

  // Consumer. Like TakeChunk(), but waits for a chunk while the pool is empty. 0 only when waits
  // are cancelled (before or during the wait).
  int WaitAndTakeChunk(std::span<std::uint8_t> destination);

  // Consumer. Waits up to `timeout` for a complete chunk; true when one is there to take. An
  // empty pool found after a delivery counts as the underrun, as an empty take does. False at
  // once while waits are cancelled.
  bool WaitForChunk(std::chrono::milliseconds timeout);

  // Consumer. True once after taking a chunk that follows a gap (an overflow threw queued audio
  // away, or a new connection began): it does not continue the chunk taken before it.
  bool TakeDiscontinuity();

  // Wakes every WaitAndTakeChunk() and makes later ones return 0 at once, until AllowWaits().
  void CancelWaits();
  void AllowWaits();

  // Called on the consumer's thread, without the pool's mutex held, by the first take that
  // finds the pool empty after a chunk was taken (one call per underrun). Set it before the
  // consumer starts or from any thread; an empty function removes it.
  void SetUnderrunObserver(std::function<void()> observer);

  // The pool in audio time, for the playback graph's start and resume marks.
  PoolFill Fill() const;

  // Complete chunks waiting.
  int FilledCount() const;
  // True while FilledCount() is at or below the low-water mark (a quarter of the slots).
  bool IsLow() const;
  // FilledCount() as a percentage of the low-water mark, at most 100; -1 when the mark is 0.
  int FillPercent() const;
  // The chunk size once the storage exists; 0 before. No chunk is longer.
  int ChunkSize() const;
  // The stream's format; kNone until it is known.
  StreamFormat Format() const;
  // The MPEG audio wave format block of an MP3 stream; all zero until one is known, and for
  // every other format.
  Mp3WaveFormat WaveFormat() const;

  // The metadata text of the next chunk to be taken (empty: nothing new). Clears the text of the
  // chunk taken last, so two calls in a row give the same text. When chunks were taken since
  // the last call whose texts no call returned, the latest of those texts is returned instead
  // of an empty one (and they are cleared), so a title is not lost to a window that asks late.
  std::string CurrentMetadata();

  int SlotCount() const { return slot_count_; }
  int LowWaterMark() const { return low_water_mark_; }

  // The ring invariants above hold (for tests and fuzzers).
  bool InvariantsHold() const;

 private:
  struct MetadataText {
    std::array<char, kMaxMetadataBytes> bytes{};
    std::size_t length = 0;

    void Assign(std::string_view text);
    std::string_view View() const { return {bytes.data(), length}; }
  };

  struct Slot {
    int length = 0;          // bytes of the chunk, at offset index x chunk size in ring_
    double seconds = 0.0;    // audio in it, by its frames
    bool after_gap = false;  // its audio does not continue the slot before it
    MetadataText text;
  };

  bool MakeStorageLocked();
  bool IsFullLocked() const;
  bool IsEmptyLocked() const;
  int FilledCountLocked() const;
  // Producer: the format of the current connection was found; starts cutting its bytes.
  bool StartAligning();
  // Producer: stores a chunk the aligner completed. Caller holds mutex_.
  void StoreChunkLocked(const FrameAligner::Chunk& chunk);
  // Producer: runs the aligner over `bytes`, storing what it completes.
  void Align(std::span<const std::uint8_t> bytes);
  // Takes the oldest chunk when there is one; else, on the first empty take after a delivery,
  // hands back the underrun observer to call once the mutex is released.
  // `news` tells whether the taken chunk or the next one carries a metadata text.
  int TakeLocked(std::span<std::uint8_t> destination, std::function<void()>& underrun, bool& news);
  void PostMetadataNotice();

  const int chunk_size_;
  const int slot_count_;
  const int low_water_mark_;
  MessageTarget* const notify_target_;

  // Only touched by the producer.
  FormatHint hint_ = FormatHint::kNone;
  std::optional<FormatFinder> finder_;            // while the connection's format is looked for
  std::unique_ptr<FrameAligner> aligner_;         // once it is known
  AudioCodec playing_codec_ = AudioCodec::kNone;  // the first connection's, kept for the session
  bool refused_ = false;
  bool stored_any_ = false;  // a chunk of any connection was stored

  mutable std::mutex mutex_;
  std::condition_variable chunk_available_;  // signalled when a chunk completes or on cancel
  // Guarded by mutex_.
  int write_index_ = 0;
  int read_index_ = 0;
  int looked_at_ = 0;         // the read index at the last CurrentMetadata()
  bool looked_once_ = false;  // CurrentMetadata() was called: the text at looked_at_ was seen
  int allocated_chunk_size_ = 0;
  bool has_storage_ = false;
  std::vector<std::uint8_t> ring_;  // slot i's bytes at i * chunk_size_
  std::vector<Slot> slots_;
  MetadataText pending_metadata_;  // for the next chunk stored
  StreamFormat format_;
  Mp3WaveFormat wave_format_;
  bool waits_cancelled_ = false;
  double held_seconds_ = 0.0;     // in the readable slots
  double pending_seconds_ = 0.0;  // in whole frames the aligner holds for the next chunk
  bool gap_pending_ = false;      // the next slot stored gets after_gap
  bool discontinuity_ = false;    // set by taking a slot after a gap; TakeDiscontinuity()
  std::chrono::steady_clock::time_point connection_start_ = std::chrono::steady_clock::now();
  // Since connection_start_: audio stored (and its bytes), and every byte written, also those
  // dropped while the format was looked for.
  double stored_seconds_ = 0.0;
  std::size_t stored_bytes_ = 0;
  std::size_t arrived_bytes_ = 0;
  std::chrono::steady_clock::time_point last_take_at_{};
  double last_take_seconds_ = 0.0;
  bool delivered_since_underrun_ = false;
  std::function<void()> underrun_observer_;
};

}  // namespace kestrune
