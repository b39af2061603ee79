#include "playback/player.h"

#include "stream/player_progress.h"
#include "playback/stream_error.h"
#include "stream/chunk_pool.h"

namespace kestrune {

Player::Player(GraphThreadProc graph_thread, std::function<void()> keep_awake) {
  session_.graph_thread = std::move(graph_thread);
  session_.keep_awake = std::move(keep_awake);
}

Player::~Player() {
  session_.stop.Signal();
  thread_.Join();
}

bool Player::StartPlayer(PlayerView& view) {
  if (view.IsMainPlayer()) {
    view.SetMessageLine({});
  }
  if (!session_.stop.IsValid()) {
    // The system had no descriptor for the event: a session could never be stopped.
    view.ShowBox(
        {"Hasn't created a synchronization event!", "Error", BoxIcon::kError, BoxButtons::kOk});
    return false;
  }
  if (thread_.Started() && !thread_.IsActive()) {
    thread_.Join();  // a session that ended by itself and was not collected yet
  }
  if (thread_.Started()) {
    view.ShowBox({"Can't create a player thread!", "Error", BoxIcon::kError, BoxButtons::kOk});
    return false;  // one session at a time: the caller stops the running one first
  }
  target_.Attach(view.Target(), next_serial_++);
  session_.notify = &target_;
  session_.notify_is_main = view.IsMainPlayer();
  session_.metadata = true;
  session_.probe = false;
  if (!thread_.Start([this] { return ToCode(RunStreamSession(session_)); })) {
    view.ShowBox({"Can't create a player thread!", "Error", BoxIcon::kError, BoxButtons::kOk});
    return false;
  }
  return true;
}

void Player::StopPlayer(PlayerView& view) {
  session_.stop.Signal();
  thread_.Join();
  session_.stop.Reset();
  view.SetStatus({SessionPhase::kStopped});
  view.SetSongLine({});
}

int Player::CollectEndedSession() {
  return thread_.Join().value_or(0);
}

bool HandlePlayerMessage(Player& player, PlayerView& view, IcyMetadata& metadata,
                         const Message& message) {
  switch (message.id) {
    case UM_STREAM_ENDED: {
      if (!player.IsFromCurrentSession(message)) {
        return true;  // a session that was stopped or replaced meanwhile
      }
      const int code = player.CollectEndedSession();
      ShowStreamError(view, code);
      view.SetStatus({SessionPhase::kStopped});
      view.SetSongLine({});
      return true;
    }
    case UM_PLAYER_PROGRESS:
      // A late report after a stop must not bring back a stale "Buffering".
      if (!player.IsRunning()) {
        view.SetStatus({SessionPhase::kStopped});
        view.SetSongLine({});
      } else if (!player.IsFromCurrentSession(message)) {
        // An earlier session's report; the current one sends its own.
      } else if (message.wparam == kProgressPlaying) {
        view.SetStatus({SessionPhase::kPlaying});
      } else if (message.wparam == kProgressReconnecting) {
        // The title stays: the station is expected back, and the pool plays on meanwhile.
        view.SetStatus({SessionPhase::kReconnecting});
      } else {
        view.SetStatus({SessionPhase::kBuffering, static_cast<int>(message.lparam)});
        view.SetSongLine({});
      }
      return true;
    case UM_STREAM_METADATA:
      if (const auto* pool = message.PayloadAs<std::shared_ptr<ChunkPool>>();
          pool != nullptr && *pool && player.IsFromCurrentSession(message)) {
        const std::string text = (*pool)->CurrentMetadata();
        if (!text.empty()) {
          ParseIcyMetadata(metadata, text);
          view.SetSongLine(metadata.stream_title);
        }
      }
      return true;
    case UM_STREAM_HEADER:
      return true;  // the copy is destroyed with the message
    case UM_STREAM_FORMAT:
      return true;  // the window shows no format; the terminal player prints it
    default:
      return false;
  }
}

void ShowStreamError(PlayerView& view, int code) {
  const StreamErrorReport report = DescribeStreamError(code);
  switch (report.kind) {
    case StreamErrorReport::Kind::kNothing:
      break;
    case StreamErrorReport::Kind::kMessageLine:
      view.SetMessageLine(report.message_line);
      break;
    case StreamErrorReport::Kind::kBox:
      view.ShowBox(report.box);
      break;
  }
}

std::string BufferingStatus(int percent) {
  return "Buffering " + std::to_string(percent) + "%";
}

std::string StatusText(const SessionStatus& status) {
  switch (status.phase) {
    case SessionPhase::kStopped:
      return kStatusStopped;
    case SessionPhase::kConnecting:
      return kStatusConnecting;
    case SessionPhase::kBuffering:
      return BufferingStatus(status.percent);
    case SessionPhase::kPlaying:
      return kStatusPlaying;
    case SessionPhase::kReconnecting:
      return kStatusReconnecting;
  }
  return kStatusStopped;
}

}  // namespace kestrune
