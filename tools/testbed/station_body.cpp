#include "station_body.h"

#include <algorithm>

#include "station_header.h"

namespace kestrune::testbed {

StationBody::StationBody(const StationConfig& config, std::unique_ptr<AudioSource> audio,
                         bool with_metadata)
    : config_(config),
      audio_(std::move(audio)),
      with_metadata_(with_metadata && config.InterleavesMetadata()),
      audio_sent_(config.body_prefix.size()),
      until_metadata_(config.metaint > 0 ? static_cast<std::size_t>(config.metaint) : 0) {
  // The prefix went out with the header and counts as audio.
  until_metadata_ -= std::min(until_metadata_, config.body_prefix.size());
}

void StationBody::AppendAudio(std::size_t count, std::string& out) {
  while (count > 0 && audio_sent_ - config_.body_prefix.size() < config_.garbage_bytes) {
    // Never 0xFF, so the garbage cannot be taken for a frame sync.
    out.push_back(static_cast<char>((audio_sent_ * 37 + 11) % 251));
    ++audio_sent_;
    --count;
  }
  audio_->Append(count, out);
  audio_sent_ += count;
}

StationBody::Piece StationBody::Next(std::size_t max_audio, std::string& out) {
  if (!pending_text_.empty()) {
    out.append(pending_text_);
    pending_text_.clear();
    return {};
  }
  if (with_metadata_ && until_metadata_ == 0) {
    until_metadata_ = static_cast<std::size_t>(config_.metaint);
    std::string block(1, '\0');
    if (!config_.titles.empty()) {
      double per_title = std::max(1.0, audio_->BytesPerSecond() * config_.title_seconds);
      // The title of the audio just sent, so each title covers whole stretches between blocks.
      std::size_t position = audio_sent_ - static_cast<std::size_t>(config_.metaint);
      std::size_t index = static_cast<std::size_t>(static_cast<double>(position) / per_title) %
                          config_.titles.size();
      if (index != last_title_) {
        last_title_ = index;
        block = BuildMetadataBlock(BuildMetadataText(config_, config_.titles[index]));
      }
    }
    if (config_.split_meta_length && block.size() > 1) {
      out.push_back(block[0]);
      pending_text_ = block.substr(1);
      return {0, true};
    }
    out.append(block);
    return {0, config_.split_meta_length};
  }
  std::size_t count = max_audio;
  if (with_metadata_) {
    count = std::min(count, until_metadata_);
    until_metadata_ -= count;
  }
  AppendAudio(count, out);
  return {count, false};
}

}  // namespace kestrune::testbed
