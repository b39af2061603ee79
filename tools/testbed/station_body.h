#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "audio_source.h"
#include "station_config.h"

namespace kestrune::testbed {

// The bytes a station sends after its header and body prefix: optional garbage, then its audio,
// with a metadata block after every `metaint` audio bytes when metadata was asked for and the
// station interleaves it. The title moves on with the amount of audio sent, so what a client
// sees does not depend on timing. Owned by one connection's thread; no sockets inside.
class StationBody {
 public:
  struct Piece {
    std::size_t audio_bytes = 0;
    bool ends_with_length_byte = false;
  };

  StationBody(const StationConfig& config, std::unique_ptr<AudioSource> audio, bool with_metadata);

  // Appends the next stretch to `out`: at most `max_audio` audio bytes, or one metadata block (or,
  // with split_meta_length, its length byte alone and then its text).
  Piece Next(std::size_t max_audio, std::string& out);

  // Audio bytes handed out so far (body prefix and garbage included, metadata not).
  std::size_t AudioSent() const { return audio_sent_; }
  // Audio bytes per second, for pacing.
  double BytesPerSecond() const { return audio_->BytesPerSecond(); }

 private:
  void AppendAudio(std::size_t count, std::string& out);

  const StationConfig& config_;
  const std::unique_ptr<AudioSource> audio_;
  const bool with_metadata_;
  std::size_t audio_sent_ = 0;
  std::size_t until_metadata_ = 0;
  std::optional<std::size_t> last_title_;  // index of the title last sent in full
  std::string pending_text_;               // metadata text whose length byte already went out
};

}  // namespace kestrune::testbed
