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
    slot_lengths_.assign(static_cast<std::size_t>(slot_count_), 0);
    metadata_.assign(static_cast<std::size_t>(slot_count_), MetadataText{});
    slot_seconds_.assign(static_cast<std::size_t>(slot_count_), 0.0);
    slot_after_gap_.assign(static_cast<std::size_t>(slot_count_), 0);
  } catch (const std::bad_alloc&) {
    ring_ = {};
    slot_lengths_ = {};
    metadata_ = {};
    slot_seconds_ = {};
    slot_after_gap_ = {};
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

void ChunkPool::CopyIntoSlotLocked(int slot, std::size_t offset,
                                   std::span<const std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(),
            ring_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(slot) *
                                                            static_cast<std::size_t>(chunk_size_) +
                                                        offset));
}

bool ChunkPool::WriteChunk(std::span<const std::uint8_t> chunk) {
  if (chunk_size_ <= 0 || chunk.size() != static_cast<std::size_t>(chunk_size_)) {
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    arrived_bytes_ += chunk.size();
    if (!has_storage_ && !MakeStorageLocked()) {
      return false;
    }
  }
  if (!format_known_) {
    // The scan reads only the producer's own state, so the consumer is not held up by it.
    const std::optional<Mp3WaveFormat> format = DetectMp3Format(chunk, skip_counter_);
    std::lock_guard lock(mutex_);
    wave_format_ = format.value_or(Mp3WaveFormat{});
    if (!format) {
      return false;
    }
    format_known_ = true;
  }

  {
    std::lock_guard lock(mutex_);
    if (!synced_) {
      const std::optional<std::size_t> sync = FindFrameSync(chunk);
      if (!sync) {
        return false;
      }
      sync_offset_ = *sync;
      tail_length_ = chunk.size() - sync_offset_;
      synced_ = true;
      if (IsFullLocked()) {
        OverflowLocked();
        return false;
      }
      clock_.Restart();
      StartSlotLocked(chunk.subspan(sync_offset_));
      slot_after_gap_[static_cast<std::size_t>(write_index_)] = gap_pending_ ? 1 : 0;
      gap_pending_ = false;
      return true;
    }

    const auto head = chunk.first(sync_offset_);
    CopyIntoSlotLocked(write_index_, tail_length_, head);
    slot_lengths_[static_cast<std::size_t>(write_index_)] = chunk_size_;
    AddSecondsLocked(write_index_, clock_.Feed(head), head.size());
    if (IsFullLocked()) {
      // Overflow: everything waiting is stale by now; start again from a fresh frame header.
      OverflowLocked();
      return false;
    }
    write_index_ = (write_index_ + 1) % slot_count_;
    StartSlotLocked(chunk.subspan(sync_offset_));
    slot_after_gap_[static_cast<std::size_t>(write_index_)] = 0;
  }
  chunk_available_.notify_all();
  return true;
}

void ChunkPool::StartSlotLocked(std::span<const std::uint8_t> tail) {
  CopyIntoSlotLocked(write_index_, 0, tail);
  slot_lengths_[static_cast<std::size_t>(write_index_)] = static_cast<int>(tail.size());
  slot_seconds_[static_cast<std::size_t>(write_index_)] = 0.0;
  AddSecondsLocked(write_index_, clock_.Feed(tail), tail.size());
}

void ChunkPool::AddSecondsLocked(int slot, double seconds, std::size_t bytes) {
  slot_seconds_[static_cast<std::size_t>(slot)] += seconds;
  held_seconds_ += seconds;
  stored_seconds_ += seconds;
  stored_bytes_ += bytes;
}

void ChunkPool::OverflowLocked() {
  synced_ = false;
  read_index_ = write_index_;
  held_seconds_ = 0.0;
  gap_pending_ = true;
}

void ChunkPool::BeginConnection() {
  std::lock_guard lock(mutex_);
  if (has_storage_ && synced_) {
    // The chunk being completed lost its end with the old connection: it is never made playable.
    held_seconds_ =
        std::max(0.0, held_seconds_ - slot_seconds_[static_cast<std::size_t>(write_index_)]);
    slot_seconds_[static_cast<std::size_t>(write_index_)] = 0.0;
    slot_lengths_[static_cast<std::size_t>(write_index_)] = 0;
    synced_ = false;
    gap_pending_ = true;
  }
  connection_start_ = std::chrono::steady_clock::now();
  stored_seconds_ = 0.0;
  stored_bytes_ = 0;
  arrived_bytes_ = 0;
}

PoolFill ChunkPool::Fill() const {
  std::lock_guard lock(mutex_);
  PoolFill fill;
  fill.held = held_seconds_;
  fill.playable_chunks = FilledCountLocked();
  fill.received = 0.0;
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

bool ChunkPool::StoreMetadata(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::lock_guard lock(mutex_);
  if (!has_storage_ || !synced_) {
    // No chunk is being kept yet (no storage, or the format or the sync is still being looked
    // for), so no slot would ever show this text. Stations that send the title once, in their
    // first metadata block, would lose it: the latest title is kept until chunks are kept.
    if (!text.empty()) {
      pending_metadata_.Assign(text);
    }
    return false;
  }
  // The slot after the write index is the one whose text the window reads when the chunk being
  // completed now is taken, so a text kept while chunks were dropped shows when playing starts.
  const auto next_slot = static_cast<std::size_t>((write_index_ + 1) % slot_count_);
  if (text.empty() && pending_metadata_.length > 0) {
    metadata_[next_slot] = pending_metadata_;
  } else {
    metadata_[next_slot].Assign(text);
  }
  pending_metadata_.length = 0;
  return true;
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
  const auto slot = static_cast<std::size_t>(read_index_);
  const std::size_t length =
      std::min(static_cast<std::size_t>(slot_lengths_[slot]), destination.size());
  const auto start =
      ring_.begin() + static_cast<std::ptrdiff_t>(slot * static_cast<std::size_t>(chunk_size_));
  std::copy(start, start + static_cast<std::ptrdiff_t>(length), destination.begin());
  held_seconds_ = std::max(0.0, held_seconds_ - slot_seconds_[slot]);
  last_take_at_ = std::chrono::steady_clock::now();
  last_take_seconds_ = slot_seconds_[slot];
  if (slot_after_gap_[slot] != 0) {
    discontinuity_ = true;
  }
  read_index_ = (read_index_ + 1) % slot_count_;
  delivered_since_underrun_ = true;
  // The window hears only of takes that bring a text into its reach: a wake-up of its thread per
  // chunk would cost more than everything else the pool does.
  news = metadata_[slot].length > 0 || metadata_[static_cast<std::size_t>(read_index_)].length > 0;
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
    metadata_[static_cast<std::size_t>(looked_at_)].length = 0;  // reported by the last call
    for (int slot = (looked_at_ + 1) % slot_count_; slot != read_index_;
         slot = (slot + 1) % slot_count_) {
      MetadataText& text = metadata_[static_cast<std::size_t>(slot)];
      if (text.length > 0) {
        latest.assign(text.View());
      }
      text.length = 0;
    }
    looked_at_ = read_index_;
  }
  const MetadataText& next = metadata_[static_cast<std::size_t>(read_index_)];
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
      ring_.size() !=
          static_cast<std::size_t>(slot_count_) * static_cast<std::size_t>(chunk_size_)) {
    return false;
  }
  for (int slot = read_index_; slot != write_index_; slot = (slot + 1) % slot_count_) {
    if (slot_lengths_[static_cast<std::size_t>(slot)] != chunk_size_) {
      return false;
    }
  }
  if (slot_lengths_[static_cast<std::size_t>(write_index_)] > chunk_size_) {
    return false;
  }
  for (const MetadataText& text : metadata_) {
    if (text.length > kMaxMetadataBytes) {
      return false;
    }
  }
  return pending_metadata_.length <= kMaxMetadataBytes;
}

}  // namespace kestrune
