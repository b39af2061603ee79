#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/event_loop_target.h"
#include "app/player/favorite_selection.h"
#include "app/player/sleep_inhibitor.h"
#include "app/services/app_services.h"
#include "playback/playback_volume.h"
#include "playback/player.h"
#include "stream/icy_metadata.h"

namespace kestrune {

// Where the program's player stands, as everything that shows it or acts on it sees it. A test
// play is a state of its own: the main player is stopped meanwhile, and the test-play screen
// shows how its session goes.
enum class PlayState { kStopped, kConnecting, kBuffering, kPlaying, kReconnecting, kTestPlaying };

// The program's one player as everything that drives it sees it (the window, the keyboard, the
// station screens' test play, the desktop's media controls): the selected favorite, play and
// stop, next and previous, the player's state, its status and song lines, the title, the
// volume and the time played. No widgets.
//
// Every command finishes its work before any box it raises is shown, and the observers hear of
// the new state first: a box runs a loop of its own, and whatever the loop lets in (a media key,
// another command) finds the player in a settled state. So commands may arrive at any time,
// also while boxes and screens are open.
//
// UI thread only. `services` outlives the controller; the sessions post to its own target.
class PlayerController final : public QObject, public PlayerView {
  Q_OBJECT

 public:
  // How boxes reach the user (the window's, which shows none while the program closes).
  using BoxShower = std::function<void(const MessageBoxSpec&)>;

  // `inhibit` keeps the desktop awake while a station plays (may be null); `volume`, when given,
  // is the level the graph thread's pipelines play at.
  PlayerController(AppServices& services, GraphThreadProc graph_thread,
                   std::unique_ptr<InhibitBackend> inhibit,
                   std::shared_ptr<PlaybackVolume> volume = nullptr);
  ~PlayerController() override;

  void SetBoxShower(BoxShower shower) { show_box_ = std::move(shower); }

  // The favorite the play button starts: a row of the favorites, or -1.
  int Selected() const { return selection_.row(); }
  int Count() const { return selection_.Count(); }
  void Select(int row) { selection_.Select(row); }
  bool CanGoNext() const { return Selected() + 1 < Count(); }
  bool CanGoPrevious() const { return Selected() > 0; }

  // The selected favorite plays; a test play is stopped first. Nothing when the main player
  // plays already; a box when no favorite is selected or its address is unusable.
  void Play();
  // What the play button does: stops what plays, else plays.
  void PlayOrStop();
  // Stops whatever session runs, the main one or a test play.
  void Stop();
  // Selects the favorite `delta` rows on, and plays it when the main player was playing.
  // Before any selection, Next selects the first favorite.
  void Step(int delta);
  // Plays an http or https stream address that is not one of the favorites; false (nothing
  // done) for any other address.
  bool PlayAddress(const std::string& address);

  // The station screens' test play, with `screen` as the session's window. The main player is
  // stopped first.
  bool StartTestPlay(const StationAddress& address, PlayerView& screen);
  void StopTestPlay(PlayerView& screen);
  bool TestPlaying(const PlayerView& screen) const { return Running() && test_view_ == &screen; }
  // A test-play session's message, as HandlePlayerMessage takes it.
  void OnTestPlayMessage(PlayerView& screen, IcyMetadata& metadata, const Message& message);
  bool IsFromCurrentSession(const Message& message) const {
    return player_.IsFromCurrentSession(message);
  }

  // A session runs, the main one or a test play.
  bool Running() const { return player_.IsRunning(); }
  // The main player plays (from the press on, also while the stream connects and buffers).
  bool Playing() const { return Running() && test_view_ == nullptr; }

  // What plays, or when nothing does what the play button would start.
  using Station = FavoriteStation;
  std::optional<Station> CurrentStation() const;
  // The song the stream says is playing; the station's name until it says one.
  std::string Title() const;
  PlayState State() const;
  // How full the pool is while the state is kBuffering.
  int BufferingPercent() const { return status_.percent; }
  // The main player's status in words.
  std::string status_line() const { return StatusText(status_); }
  const std::string& song_line() const { return song_; }
  // The time since the main player's status said "Playing..." (zero otherwise).
  std::chrono::microseconds Position() const;

  double Volume() const;
  void SetVolume(double level);

  const Player& player() const { return player_; }
  const SleepInhibitor& inhibitor() const { return inhibitor_; }

  // PlayerView for the main player's sessions: the lines are kept here and announced.
  MessageTarget& Target() override { return target_; }
  bool IsMainPlayer() const override { return true; }
  void SetStatus(const SessionStatus& status) override;
  void SetSongLine(const std::string& text) override;
  void SetMessageLine(const std::string& text) override;
  void ShowBox(const MessageBoxSpec& box) override;

 Q_SIGNALS:
  void StatusLineChanged();
  void SongLineChanged();
  void MessageLineChanged(const QString& text);
  // Playing or stopped, the selection, the station or the volume may have changed.
  void StateChanged();

 private:
  // One command or message: boxes raised meanwhile wait for its end, when the observers have
  // heard of the new state.
  class Turn {
   public:
    explicit Turn(PlayerController& owner) : owner_(owner) { ++owner_.depth_; }
    ~Turn() { owner_.EndTurn(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    PlayerController& owner_;
  };

  // A test-play screen whose boxes wait for the end of the turn.
  class DeferredBoxes;

  void EndTurn();
  void OnMessage(Message& message);
  bool Start(const StationAddress& address, Station station);
  void StopSession();

  AppServices& services_;
  const std::shared_ptr<PlaybackVolume> volume_;
  double level_ = PlaybackVolume::kFull;  // kept here when no pipeline volume is given
  BoxShower show_box_;

  FavoriteSelection selection_;
  SessionStatus status_;
  std::string song_;
  IcyMetadata metadata_;
  std::optional<Station> playing_;   // what the main player was started on
  PlayerView* test_view_ = nullptr;  // the screen of the test play that runs, if one does
  std::optional<std::chrono::steady_clock::time_point> playing_since_;
  int depth_ = 0;  // turns under way
  // Boxes raised during the turns under way, each with its view (null: this controller's).
  std::vector<std::pair<PlayerView*, MessageBoxSpec>> waiting_boxes_;

  // The sessions post here and touch the inhibitor: both outlive the player.
  EventLoopTarget target_;
  SleepInhibitor inhibitor_;
  Player player_;
};

}  // namespace kestrune
