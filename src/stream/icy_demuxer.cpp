#include "stream/icy_demuxer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestrune {

IcyDemuxer::IcyDemuxer(std::size_t chunk_size, std::size_t interval, Sink& sink)
    : sink_(sink),
      interval_(interval),
      chunk_(std::max<std::size_t>(chunk_size, 1)),
      audio_missing_(interval > 0 ? interval : std::numeric_limits<std::size_t>::max()) {
  metadata_.reserve(kMaxMetadataText);
}

void IcyDemuxer::TakeAudio(std::span<const std::uint8_t>& bytes) {
  const std::size_t take = std::min({bytes.size(), audio_missing_, chunk_.size() - chunk_fill_});
  std::memcpy(chunk_.data() + chunk_fill_, bytes.data(), take);
  chunk_fill_ += take;
  bytes = bytes.subspan(take);
  if (interval_ > 0) {
    audio_missing_ -= take;
  }
  if (chunk_fill_ == chunk_.size()) {
    sink_.OnChunk(chunk_);
    chunk_fill_ = 0;
    metadata_since_chunk_ = false;
  }
  if (interval_ > 0 && audio_missing_ == 0) {
    state_ = State::kMetadataLength;
  }
}

void IcyDemuxer::ReportMetadata(std::string_view text) {
  // An empty text says nothing new. It is passed on only as the first of its chunk, where it
  // clears what the pool slot held from an earlier round; a later one would clear the title that
  // an earlier block of the same chunk brought.
  if (text.empty() && metadata_since_chunk_) {
    return;
  }
  sink_.OnMetadata(text);
  metadata_since_chunk_ = true;
}

void IcyDemuxer::Feed(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    switch (state_) {
      case State::kAudio:
        TakeAudio(bytes);
        break;
      case State::kMetadataLength: {
        const std::size_t length = std::size_t{bytes.front()} * 16;
        bytes = bytes.subspan(1);
        if (length == 0) {
          ReportMetadata({});
          state_ = State::kAudio;
          audio_missing_ = interval_;
        } else {
          metadata_.clear();
          metadata_missing_ = length;
          state_ = State::kMetadataText;
        }
        break;
      }
      case State::kMetadataText: {
        const std::size_t take = std::min(bytes.size(), metadata_missing_);
        metadata_.insert(metadata_.end(), bytes.begin(), bytes.begin() + take);
        bytes = bytes.subspan(take);
        metadata_missing_ -= take;
        if (metadata_missing_ == 0) {
          std::string_view text(metadata_.data(), metadata_.size());
          text = text.substr(0, text.find('\0'));
          ReportMetadata(text);
          state_ = State::kAudio;
          audio_missing_ = interval_;
        }
        break;
      }
    }
  }
}

}  // namespace kestrune
