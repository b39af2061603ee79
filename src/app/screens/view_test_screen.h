#pragma once

#include <QLineEdit>

#include <chrono>

#include "app/kit/event_loop_target.h"
#include "app/kit/scroll_pane.h"
#include "app/screens/station_field_rows.h"
#include "app/screens/station_screen_context.h"
#include "model/station_record.h"
#include "stream/icy_metadata.h"

namespace kestrune {

// "View and Test station" (dialog 118): a found station's directory data, played at once
// through the program's one player with this screen as the session's window, with the player's
// status, the song and the station's response status. The playback graph sets timer 1 on this
// screen once the station plays; when it fires the play stops and the user is asked whether to
// add the station. exec() returns 1 when the station is to be added to the favorites, else 0;
// every way out stops the player first.
//
// UI thread only; `station` and everything in the context outlive the screen. A test play
// stops the main player; a play of the main player (a media key) ends the test play.
class ViewTestScreen final : public ScreenDialog, public PlayerView {
  Q_OBJECT

 public:
  ViewTestScreen(const StationScreenContext& context, QWidget& owner, const StationRecord& station);
  ~ViewTestScreen() override;

  // Test hook: the time a test play lasts in screens opened from now on; zero restores the
  // minute the playback graph asks for.
  static void SetTestPlayPeriodForTests(std::chrono::milliseconds period);

  // PlayerView: the status and song lines are this screen's fields; the message line is the
  // main window's.
  MessageTarget& Target() override { return target_; }
  bool IsMainPlayer() const override { return false; }
  void SetStatus(const SessionStatus& status) override;
  void SetSongLine(const std::string& text) override;
  void SetMessageLine(const std::string& text) override;
  void ShowBox(const MessageBoxSpec& box) override;

  QLineEdit& Field(int id) const;
  ScrollPane& pane() const { return *pane_; }
  // Whether timer 1 is set on this screen.
  bool TestPlayTimerRunning() const;

  void done(int result) override;

 protected:
  void OnCommand(int id) override;
  void OnPrepareMenu(QMenu& menu) override;
  void LayOut() override;

 private:
  // Timer 1 goes to the screen's window target, lasting the test hook's period when one is set.
  class SessionTarget final : public MessageTarget {
   public:
    SessionTarget(EventLoopTarget& window, std::chrono::milliseconds test_play_period)
        : window_(window), test_play_period_(test_play_period) {}
    void Post(Message message) override { window_.Post(std::move(message)); }
    void SetTimer(int id, std::chrono::milliseconds interval) override;
    void KillTimer(int id) override { window_.KillTimer(id); }

   private:
    EventLoopTarget& window_;
    const std::chrono::milliseconds test_play_period_;  // zero: as asked
  };

  bool StartTestPlay();
  void StopTestPlay();
  void OnMessage(Message& message);
  void OnTimer(int id);
  void SetField(int id, const std::string& text);

  const StationScreenContext station_context_;
  const StationRecord& station_;
  ScrollPane* pane_ = nullptr;  // owned by this
  StationFieldRows rows_;
  IcyMetadata metadata_;
  bool closing_ = false;
  // The add question is open; the minute's end does not stack its own question on it.
  bool asking_ = false;
  bool minute_over_ = false;  // the minute ended while the add question was open
  // The sessions post here; both outlive every session because every way out stops it.
  EventLoopTarget window_target_;
  SessionTarget target_;
};

}  // namespace kestrune
