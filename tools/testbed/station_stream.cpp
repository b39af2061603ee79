#include "station_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "station_body.h"
#include "station_header.h"

namespace kestrune::testbed {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kMaxWrite = 8192;
constexpr std::size_t kPaceStep = 4096;
constexpr milliseconds kLengthBytePause{50};

bool SendHeader(SocketStream& stream, const StationConfig& config, const std::string& header) {
  if (config.split_header_at == 0) {
    return stream.WriteAll(header) == IoResult::kOk;
  }
  long size = static_cast<long>(header.size());
  long at = config.split_header_at > 0 ? config.split_header_at : size + config.split_header_at;
  at = std::clamp(at, 1L, size - 1);
  std::string_view view = header;
  return stream.WriteAll(view.substr(0, static_cast<std::size_t>(at))) == IoResult::kOk &&
         stream.Pause(milliseconds(config.split_pause_ms)) == IoResult::kOk &&
         stream.WriteAll(view.substr(static_cast<std::size_t>(at))) == IoResult::kOk;
}

}  // namespace

bool WantsMetadata(const HttpRequest& request, const StationConfig& config) {
  std::optional<std::string> value;
  if (config.metadata_header.empty()) {
    value = request.Header("icy-metadata");
  } else {
    for (const auto& [name, text] : request.headers) {
      if (name == config.metadata_header) {
        value = text;
      }
    }
  }
  return value && !value->empty() && value->front() == '1';
}

void ServeStation(SocketStream& stream, const HttpRequest& request, const StationConfig& config,
                  AudioCache& audio) {
  if (config.never_answer) {
    stream.HoldOpen();
    return;
  }
  std::string error;
  std::unique_ptr<AudioSource> source;
  if (config.status == 200) {
    source = audio.MakeSource(config, &error);
    if (!source) {
      std::fprintf(stderr, "kestrune-testbed: %s: %s\n", config.path.c_str(), error.c_str());
      stream.WriteAll("HTTP/1.0 500 Internal Server Error\r\n\r\n");
      stream.FinishAndClose();
      return;
    }
  }
  const bool with_metadata = WantsMetadata(request, config);
  const bool with_prefix = config.status == 200 && !config.stall_after_header;
  if (!SendHeader(stream, config,
                  BuildStationHeader(config, with_metadata, std::time(nullptr)) +
                      (with_prefix ? config.body_prefix : std::string()))) {
    return;
  }
  if (config.status != 200) {
    stream.FinishAndClose();
    return;
  }
  if (config.stall_after_header) {
    stream.HoldOpen();
    return;
  }

  StationBody body(config, std::move(source), with_metadata);
  const double byte_rate = body.BytesPerSecond();
  auto pace_start = Clock::now();
  bool stalled = false;
  std::string piece;
  for (;;) {
    std::size_t sent = body.AudioSent();
    if (config.close_after > 0 && sent >= config.close_after) {
      if (config.reset_on_close) {
        stream.ResetAndClose();
      } else {
        stream.FinishAndClose();
      }
      return;
    }
    if (config.stall_at > 0 && !stalled && sent >= config.stall_at) {
      stalled = true;
      auto pause = milliseconds(static_cast<long>(config.stall_seconds * 1000));
      if (stream.Pause(pause) != IoResult::kOk) {
        return;
      }
      // The silence is not made up for afterwards.
      pace_start += pause;
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - pace_start).count();
    double allowed =
        static_cast<double>(config.burst_bytes) + byte_rate * elapsed - static_cast<double>(sent);
    if (allowed < 1.0) {
      double wait = (static_cast<double>(kPaceStep) - allowed) / byte_rate;
      if (stream.Pause(milliseconds(std::max(10L, static_cast<long>(wait * 1000)))) !=
          IoResult::kOk) {
        return;
      }
      continue;
    }
    std::size_t max_audio = std::min(static_cast<std::size_t>(allowed), kMaxWrite);
    if (config.close_after > 0) {
      max_audio = std::min(max_audio, config.close_after - sent);
    }
    if (config.stall_at > 0 && !stalled) {
      max_audio = std::min(max_audio, config.stall_at - sent);
    }
    piece.clear();
    StationBody::Piece next = body.Next(max_audio, piece);
    if (stream.WriteAll(piece) != IoResult::kOk) {
      return;
    }
    if (next.ends_with_length_byte && stream.Pause(kLengthBytePause) != IoResult::kOk) {
      return;
    }
  }
}

}  // namespace kestrune::testbed
