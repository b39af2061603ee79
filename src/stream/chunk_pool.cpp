#include "stream/chunk_pool.h"

#include <algorithm>
#include <new>
#include <utility>

namespace kestrune {
namespace {

int SlotCountFor(int chunk_size) {
  return chunk_size > 0 ? ChunkPool::kCapacityBytes / chunk_size : 0;
}

}  // namespace

void ChunkPool::MetadataText::Assign(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  length = std::min(text.size(), bytes.size());
  std::copy_n(text.data(), length, bytes.data());
}

std::shared_ptr<ChunkPool> ChunkPool::Create(int chunk_size, MessageTarget* notify_target) {
  try {
    return std::make_shared<ChunkPool>(PassKey{}, chunk_size, notify_target);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ChunkPool::ChunkPlan ChunkPool::PlanChunks(std::int32_t meta_interval, std::int32_t bitrate_kbps) {
  // A quarter second is bit rate x 1000 / 8 / 4 bytes.
  const int largest =
      bitrate_kbps > 0
          ? static_cast<int>(std::clamp<std::int64_t>(std::int64_t{bitrate_kbps} * 125 / 4,
                                                      kSmallChunkSize, kDefaultChunkSize))
          : kSmallChunkSize;
  if (meta_interval < kMinChunkSize) {
    return {largest, 0};
  }
  for (int parts = (meta_interval + largest - 1) / largest; meta_interval / parts >= kMinChunkSize;
       ++parts) {
    if (meta_interval % parts == 0) {
      return {meta_interval / parts, parts};
    }
  }
  return {largest, 0};
}

ChunkPool::ChunkPool(PassKey, int chunk_size, MessageTarget* notify_target)
    : chunk_size_(chunk_size),
      slot_count_(SlotCountFor(chunk_size)),
      low_water_mark_(slot_count_ / 4),
      notify_target_(notify_target) {}

bool ChunkPool::MakeStorageLocked() {
  if (low_water_mark_ <= 0 || slot_count_ <= low_water_mark_ || chunk_size_ < kMinChunkSize) {
    return false;
  }
  try {
    ring_.assign(static_cast<std::size_t>(slot_count_) * static_cast<std::size_t>(chunk_size_), 0);
    slots_.assign(static_cast<std::size_t>(slot_count_), Slot{});
  } catch (const std::bad_alloc&) {
    ring_ = {};
    slots_ = {};
    return false;
  }
  allocated_chunk_size_ = chunk_size_;
  has_storage_ = true;
  return true;
}

bool ChunkPool::IsFullLocked() const {
  return (write_index_ + 1) % slot_count_ == read_index_;
}

bool ChunkPool::IsEmptyLocked() const {
  return !has_storage_ || read_index_ == write_index_;
}

int ChunkPool::FilledCountLocked() const {
  if (slot_count_ <= 0) {
    return 0;
  }
  return (write_index_ - read_index_ + slot_count_) % slot_count_;
}

bool ChunkPool::WriteChunk(std::span<const std::uint8_t> chunk) {
  if (chunk.empty()) {
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    arrived_bytes_ += chunk.size();
    if (!has_storage_ && !MakeStorageLocked()) {
      return false;
    }
  }
  if (aligner_) {
    Align(chunk);
    return true;
  }
  if (refused_) {
    return false;
  }
  if (!finder_) {
    finder_.emplace(hint_);
  }
  // The scan reads only the producer's own state, so the consumer is not held up by it.
  switch (finder_->Feed(chunk)) {
    case FormatFinder::State::kLooking:
      return false;
    case FormatFinder::State::kRefused:
      refused_ = true;
      finder_.reset();
      return false;
    case FormatFinder::State::kFound:
      break;
  }
  return StartAligning();
}

bool ChunkPool::StartAligning() {
  const StreamFormat found = finder_->format();
  if (playing_codec_ != AudioCodec::kNone && found.codec != playing_codec_) {
    // The decoder was chosen for the first connection's format; another one cannot follow it.
    refused_ = true;
    finder_.reset();
    return false;
  }
  playing_codec_ = found.codec;
  aligner_ = FrameAligner::For(found, static_cast<std::size_t>(chunk_size_));
  {
    std::lock_guard lock(mutex_);
    format_ = found;
    if (found.codec == AudioCodec::kMp3) {
      wave_format_ = WaveFormatFromHeader(finder_->Mp3Header()).value_or(Mp3WaveFormat{});
    }
  }
  Align(finder_->Stream());
  finder_.reset();
  return true;
}

void ChunkPool::Align(std::span<const std::uint8_t> bytes) {
  bool stored = false;
  {
    // Chunks are stored as the aligner completes them, under one hold of the lock: the copies
    // are short, and the consumer must never see half of a write.
    std::lock_guard lock(mutex_);
    aligner_->Feed(bytes, [&](const FrameAligner::Chunk& chunk) {
      StoreChunkLocked(chunk);
      stored = true;
    });
    pending_seconds_ = aligner_->PendingSeconds();
  }
  if (stored) {
    chunk_available_.notify_all();
  }
}

void ChunkPool::StoreChunkLocked(const FrameAligner::Chunk& chunk) {
  if (IsFullLocked()) {
    // Overflow: everything waiting is stale by now.
    read_index_ = write_index_;
    held_seconds_ = 0.0;
    gap_pending_ = true;
  }
  const auto index = static_cast<std::size_t>(write_index_);
  Slot& slot = slots_[index];
  const std::size_t length = std::min(chunk.bytes.size(), static_cast<std::size_t>(chunk_size_));
  std::copy_n(
      chunk.bytes.begin(), length,
      ring_.begin() + static_cast<std::ptrdiff_t>(index * static_cast<std::size_t>(chunk_size_)));
  slot.length = static_cast<int>(length);
  slot.seconds = chunk.seconds;
  slot.after_gap = gap_pending_;
  gap_pending_ = false;
  if (chunk.title) {
    // A title in the stream itself (Ogg) is shown as a station's in-band title would be.
    std::string text = "StreamTitle='" + *chunk.title + "';";
    slot.text.Assign(text);
  } else {
    slot.text = pending_metadata_;
  }
  pending_metadata_.length = 0;
  held_seconds_ += chunk.seconds;
  stored_seconds_ += chunk.seconds;
  stored_bytes_ += length;
  stored_any_ = true;
  write_index_ = (write_index_ + 1) % slot_count_;
}

void ChunkPool::BeginConnection(FormatHint hint) {
  if (aligner_) {
    // The whole frames of the last connection are good audio; only its partial frame is lost.
    std::lock_guard lock(mutex_);
    aligner_->Flush([&](const FrameAligner::Chunk& chunk) { StoreChunkLocked(chunk); });
    pending_seconds_ = 0.0;
  }
  chunk_available_.notify_all();
  aligner_.reset();
  finder_.reset();
  hint_ = hint;
  std::lock_guard lock(mutex_);
  gap_pending_ = stored_any_;
  connection_start_ = std::chrono::steady_clock::now();
  stored_seconds_ = 0.0;
  stored_bytes_ = 0;
  arrived_bytes_ = 0;
}

bool ChunkPool::FormatRefused() const {
  return refused_;
}

PoolFill ChunkPool::Fill() const {
  std::lock_guard lock(mutex_);
  PoolFill fill;
  fill.held = held_seconds_ + pending_seconds_;
  fill.playable_chunks = FilledCountLocked();
  fill.received = 0.0;
  fill.stored = stored_seconds_;
  const auto now = std::chrono::steady_clock::now();
  fill.in_flight = std::max(
      0.0, last_take_seconds_ - std::chrono::duration<double>(now - last_take_at_).count());
  fill.elapsed = std::chrono::duration<double>(now - connection_start_).count();
  if (stored_bytes_ > 0) {
    const double per_byte = stored_seconds_ / static_cast<double>(stored_bytes_);
    fill.received = per_byte * static_cast<double>(arrived_bytes_);
    fill.chunk = per_byte * chunk_size_;
    fill.capacity = per_byte * chunk_size_ * (slot_count_ - 1);
  }
  return fill;
}

void ChunkPool::StoreMetadata(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.empty()) {
    return;
  }
  std::lock_guard lock(mutex_);
  pending_metadata_.Assign(text);
}

int ChunkPool::TakeLocked(std::span<std::uint8_t> destination, std::function<void()>& underrun,
                          bool& news) {
  if (IsEmptyLocked()) {
    if (delivered_since_underrun_) {
      delivered_since_underrun_ = false;
      underrun = underrun_observer_;
    }
    return 0;
  }
  const auto index = static_cast<std::size_t>(read_index_);
  const Slot& slot = slots_[index];
  const std::size_t length = std::min(static_cast<std::size_t>(slot.length), destination.size());
  const auto start =
      ring_.begin() + static_cast<std::ptrdiff_t>(index * static_cast<std::size_t>(chunk_size_));
  std::copy(start, start + static_cast<std::ptrdiff_t>(length), destination.begin());
  held_seconds_ = std::max(0.0, held_seconds_ - slot.seconds);
  last_take_at_ = std::chrono::steady_clock::now();
  last_take_seconds_ = slot.seconds;
  if (slot.after_gap) {
    discontinuity_ = true;
  }
  read_index_ = (read_index_ + 1) % slot_count_;
  delivered_since_underrun_ = true;
  // The window hears only of takes that bring a text into its reach: a wake-up of its thread per
  // chunk would cost more than everything else the pool does.
  news = slot.text.length > 0 || slots_[static_cast<std::size_t>(read_index_)].text.length > 0;
  return static_cast<int>(length);
}

void ChunkPool::PostMetadataNotice() {
  if (notify_target_ != nullptr) {
    notify_target_->Post(MakeMessage(UM_STREAM_METADATA, 0, 0, shared_from_this()));
  }
}

int ChunkPool::TakeChunk(std::span<std::uint8_t> destination) {
  std::function<void()> underrun;
  int taken = 0;
  bool news = false;
  {
    std::lock_guard lock(mutex_);
    taken = TakeLocked(destination, underrun, news);
  }
  if (news) {
    PostMetadataNotice();
  }
  if (taken == 0 && underrun) {
    underrun();
  }
  return taken;
}

bool ChunkPool::WaitForChunk(std::chrono::milliseconds timeout) {
  std::function<void()> underrun;
  {
    std::unique_lock lock(mutex_);
    if (waits_cancelled_) {
      return false;
    }
    if (!IsEmptyLocked()) {
      return true;
    }
    if (delivered_since_underrun_) {
      delivered_since_underrun_ = false;
      underrun = underrun_observer_;
    }
  }
  if (underrun) {
    underrun();
  }
  std::unique_lock lock(mutex_);
  chunk_available_.wait_for(lock, timeout, [this] { return waits_cancelled_ || !IsEmptyLocked(); });
  return !waits_cancelled_ && !IsEmptyLocked();
}

bool ChunkPool::TakeDiscontinuity() {
  std::lock_guard lock(mutex_);
  return std::exchange(discontinuity_, false);
}

int ChunkPool::WaitAndTakeChunk(std::span<std::uint8_t> destination) {
  for (;;) {
    std::function<void()> underrun;
    {
      std::unique_lock lock(mutex_);
      if (waits_cancelled_) {
        return 0;
      }
      bool news = false;
      const int taken = TakeLocked(destination, underrun, news);
      if (taken > 0) {
        lock.unlock();
        if (news) {
          PostMetadataNotice();
        }
        return taken;
      }
      if (!underrun) {
        chunk_available_.wait(lock, [this] { return waits_cancelled_ || !IsEmptyLocked(); });
        continue;
      }
    }
    underrun();
  }
}

void ChunkPool::CancelWaits() {
  {
    std::lock_guard lock(mutex_);
    waits_cancelled_ = true;
  }
  chunk_available_.notify_all();
}

void ChunkPool::AllowWaits() {
  std::lock_guard lock(mutex_);
  waits_cancelled_ = false;
}

void ChunkPool::SetUnderrunObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  underrun_observer_ = std::move(observer);
}

int ChunkPool::FilledCount() const {
  std::lock_guard lock(mutex_);
  return FilledCountLocked();
}

bool ChunkPool::IsLow() const {
  return FilledCount() <= low_water_mark_;
}

int ChunkPool::FillPercent() const {
  if (low_water_mark_ == 0) {
    return -1;
  }
  return std::min(100, FilledCount() * 100 / low_water_mark_);
}

int ChunkPool::ChunkSize() const {
  std::lock_guard lock(mutex_);
  return allocated_chunk_size_;
}

StreamFormat ChunkPool::Format() const {
  std::lock_guard lock(mutex_);
  return format_;
}

Mp3WaveFormat ChunkPool::WaveFormat() const {
  std::lock_guard lock(mutex_);
  return wave_format_;
}

std::string ChunkPool::CurrentMetadata() {
  std::lock_guard lock(mutex_);
  if (!has_storage_) {
    return {};
  }
  // The window asks once per chunk taken, but may ask late, after the consumer has taken several
  // more (a decoder prerolls many small chunks at once). The texts of the slots taken since the
  // last call would be lost, so the latest of them stands in when the next slot has none.
  std::string latest;
  if (looked_at_ != read_index_) {
    int slot = looked_at_;
    if (looked_once_) {
      slots_[static_cast<std::size_t>(slot)].text.length = 0;  // reported by the last call
      slot = (slot + 1) % slot_count_;
    }
    for (; slot != read_index_; slot = (slot + 1) % slot_count_) {
      MetadataText& text = slots_[static_cast<std::size_t>(slot)].text;
      if (text.length > 0) {
        latest.assign(text.View());
      }
      text.length = 0;
    }
    looked_at_ = read_index_;
  }
  looked_once_ = true;
  const MetadataText& next = slots_[static_cast<std::size_t>(read_index_)].text;
  if (next.length > 0) {
    latest.assign(next.View());
  }
  return latest;
}

bool ChunkPool::InvariantsHold() const {
  std::lock_guard lock(mutex_);
  if (!has_storage_) {
    return read_index_ == 0 && write_index_ == 0 && allocated_chunk_size_ == 0;
  }
  if (read_index_ < 0 || read_index_ >= slot_count_ || write_index_ < 0 ||
      write_index_ >= slot_count_ || looked_at_ < 0 || looked_at_ >= slot_count_ ||
      FilledCountLocked() > slot_count_ - 1 ||
      slots_.size() != static_cast<std::size_t>(slot_count_) ||
      ring_.size() !=
          static_cast<std::size_t>(slot_count_) * static_cast<std::size_t>(chunk_size_)) {
    return false;
  }
  for (int slot = read_index_; slot != write_index_; slot = (slot + 1) % slot_count_) {
    const int length = slots_[static_cast<std::size_t>(slot)].length;
    if (length < 1 || length > chunk_size_) {
      return false;
    }
  }
  for (const Slot& slot : slots_) {
    if (slot.text.length > kMaxMetadataBytes) {
      return false;
    }
  }
  return pending_metadata_.length <= kMaxMetadataBytes;
}

}  // namespace kestrune
