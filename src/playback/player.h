#pragma once

#include <functional>
#include <string>

#include "platform/message_box.h"
#include "platform/message_target.h"
#include "platform/worker_thread.h"
#include "stream/icy_metadata.h"
#include "stream/stream_session.h"

namespace kestrune {

// Where a session stands, as its view hears it: before the press nothing runs, "Connecting..."
// until the stream answers, then buffering (with how full the pool is), playing, and
// reconnecting while a dropped stream is tried again and the pool plays on.
enum class SessionPhase { kStopped, kConnecting, kBuffering, kPlaying, kReconnecting };
struct SessionStatus {
  SessionPhase phase = SessionPhase::kStopped;
  int percent = 0;  // buffering only: how full the pool is
  friend bool operator==(const SessionStatus&, const SessionStatus&) = default;
};

// The window a session reports to, as player control sees it: where messages go, and the
// status, song and message lines.
class PlayerView {
 public:
  virtual ~PlayerView() = default;
  virtual MessageTarget& Target() = 0;
  // The program's main player; false for the test-play screen.
  virtual bool IsMainPlayer() const = 0;
  // Where the session stands; StatusText says it in words.
  virtual void SetStatus(const SessionStatus& status) = 0;
  virtual void SetSongLine(const std::string& text) = 0;
  virtual void SetMessageLine(const std::string& text) = 0;
  virtual void ShowBox(const MessageBoxSpec& box) = 0;
};

// Player control: starts and stops the main stream session and turns its result into words.
// Used by the UI thread only; the session itself runs on a WorkerThread of its own.
class Player {
 public:
  Player(GraphThreadProc graph_thread, std::function<void()> keep_awake);
  ~Player();  // stops a session that still runs

  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Where the next session goes (http or https), as SplitStationAddress split it.
  void SetStation(const StationAddress& address) { session_.SetAddress(address); }

  // Starts a session reporting to `view`. False, after telling the user, when no thread could
  // be started.
  bool StartPlayer(PlayerView& view);

  // Asks the session to stop, waits for its end, and shows "Stopped". Harmless without a session.
  void StopPlayer(PlayerView& view);

  // True from StartPlayer until the session's end has been collected (StopPlayer or
  // CollectEndedSession).
  bool IsRunning() const { return thread_.Started(); }

  // After UM_STREAM_ENDED: waits for the thread (it is ending) and returns its result code.
  int CollectEndedSession();

  // True when `message` was posted by the session that runs now. Messages of an earlier session
  // can still wait in the window's queue after it was stopped, or after a new one started.
  bool IsFromCurrentSession(const Message& message) const {
    return IsRunning() && message.sender == target_.serial();
  }

  const StreamSession& session() const { return session_; }

 private:
  // Stamps every message of one session with that session's serial on its way to the window.
  class SessionTarget final : public MessageTarget {
   public:
    void Attach(MessageTarget& window, std::uint64_t serial) {
      window_ = &window;
      serial_ = serial;
    }
    std::uint64_t serial() const { return serial_; }
    void Post(Message message) override {
      message.sender = serial_;
      window_->Post(std::move(message));
    }
    void SetTimer(int id, std::chrono::milliseconds interval) override {
      window_->SetTimer(id, interval);
    }
    void KillTimer(int id) override { window_->KillTimer(id); }

   private:
    // Written by the UI thread only while no session thread runs; read by the session's threads.
    MessageTarget* window_ = nullptr;
    std::uint64_t serial_ = 0;
  };

  StreamSession session_;
  SessionTarget target_;
  std::uint64_t next_serial_ = 1;
  WorkerThread thread_;
};

// What the window of a session does with the session's messages: the stream's end (collect the
// thread, tell the user, show "Stopped"), progress ("Buffering N%" or "Playing..."), and the
// title of the chunk now playing. False for any other message, which the caller handles.
// `metadata` is the window's own and lives as long as the window.
bool HandlePlayerMessage(Player& player, PlayerView& view, IcyMetadata& metadata,
                         const Message& message);

// Tells the user what `code` means: nothing for 0, the message line for 10, a box otherwise.
void ShowStreamError(PlayerView& view, int code);

inline constexpr const char* kStatusStopped = "Stopped";
inline constexpr const char* kStatusPlaying = "Playing...";
inline constexpr const char* kStatusConnecting = "Connecting...";
inline constexpr const char* kStatusReconnecting = "Reconnecting...";
std::string BufferingStatus(int percent);
// The status line for `status`.
std::string StatusText(const SessionStatus& status);

}  // namespace kestrune
