#include "station_body.h"

#include <algorithm>

#include "station_header.h"

namespace kestrune::testbed {

StationBody::StationBody(const StationConfig& config, std::shared_ptr<const Mp3Loop> loop,
                         bool with_metadata)
    : config_(config),
      loop_(std::move(loop)),
      with_metadata_(with_metadata && config.metaint > 0),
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
  while (count > 0) {
    std::size_t take = std::min(count, loop_->bytes.size() - loop_pos_);
    out.append(loop_->bytes, loop_pos_, take);
    loop_pos_ = (loop_pos_ + take) % loop_->bytes.size();
    audio_sent_ += take;
    count -= take;
  }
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
      double per_title =
          std::max(1.0, static_cast<double>(config_.ByteRate()) * config_.title_seconds);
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
