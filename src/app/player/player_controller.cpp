/*
 * Drives one Player for two kinds of session, the main player's and a station screen's test play,
 * told apart by test_view_. Whatever starts or stops a session or handles its messages opens a
 * Turn. Nested turns only count in depth_; when the outermost ends, EndTurn clears what an ended
 * session left, emits StateChanged and then shows the boxes queued meanwhile. In a main session
 * the controller is the view itself, so status and song come back through SetStatus and
 * SetSongLine; in a test play they go to the screen.
 */
#include "app/player/player_controller.h"

#include <algorithm>
#include <utility>

#include "platform/text_convert.h"
#include "stream/station_address.h"

namespace kestrune {
namespace {

// A scheme alone is no address: something must follow it.
bool HasWebScheme(const std::string& address) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (address.size() > scheme.size() && StartsWithIgnoreAsciiCase(address, scheme)) {
      return true;
    }
  }
  return false;
}

}  // namespace

class PlayerController::DeferredBoxes final : public PlayerView {
 public:
  DeferredBoxes(PlayerController& owner, PlayerView& screen) : owner_(owner), screen_(screen) {}
  MessageTarget& Target() override { return screen_.Target(); }
  bool IsMainPlayer() const override { return screen_.IsMainPlayer(); }
  void SetStatus(const SessionStatus& status) override { screen_.SetStatus(status); }
  void SetSongLine(const std::string& text) override { screen_.SetSongLine(text); }
  void SetMessageLine(const std::string& text) override { screen_.SetMessageLine(text); }
  void ShowBox(const MessageBoxSpec& box) override {
    // The queue keeps the screen, not this wrapper: the wrappers are locals declared after the
    // Turn, so they are gone before EndTurn shows the boxes.
    owner_.waiting_boxes_.emplace_back(&screen_, box);
  }

 private:
  PlayerController& owner_;
  PlayerView& screen_;
};

PlayerController::PlayerController(AppServices& services, GraphThreadProc graph_thread,
                                   std::unique_ptr<InhibitBackend> inhibit,
                                   std::shared_ptr<PlaybackVolume> volume)
    : services_(services),
      volume_(std::move(volume)),
      selection_(services.favorites(), [this] { Q_EMIT StateChanged(); }),
      target_([this](Message& message) { OnMessage(message); }, [](int) {}),
      inhibitor_(std::move(inhibit)),
      player_(std::move(graph_thread), [this] { inhibitor_.Touch(); }) {}

PlayerController::~PlayerController() = default;

std::optional<PlayerController::Station> PlayerController::CurrentStation() const {
  if (Playing() && playing_) {
    Station station = *playing_;
    // The row stored at the start may be out of date, so the tracked one replaces it: started on
    // row 3, the station is on row 2 once row 1 is removed.
    station.row = selection_.playing_row();
    return station;
  }
  return selection_.StationAt(selection_.row());
}

std::string PlayerController::Title() const {
  if (Playing() && !song_.empty()) {
    return song_;
  }
  const std::optional<Station> station = CurrentStation();
  return station ? station->name : std::string();
}

std::chrono::microseconds PlayerController::Position() const {
  if (!Playing() || !playing_since_) {
    return std::chrono::microseconds{0};
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               *playing_since_);
}

double PlayerController::Volume() const {
  return volume_ ? volume_->Level() : level_;
}

void PlayerController::SetVolume(double level) {
  // Comparing the level before and after, not the argument, keeps observers quiet when nothing
  // moved: without a pipeline volume, a request above kFull at kFull is clamped back to the same
  // level.
  const double before = Volume();
  if (volume_) {
    volume_->Set(level);
  } else {
    level_ = std::clamp(level, 0.0, PlaybackVolume::kFull);
  }
  if (Volume() != before) {
    Q_EMIT StateChanged();
  }
}

void PlayerController::Play() {
  const Turn turn(*this);
  // A running test play does not return here, since Playing() is false for it; Start stops it, and
  // only once a usable address is found.
  if (Playing()) {
    return;
  }
  const std::optional<Station> station = selection_.StationAt(selection_.row());
  if (!station) {
    ShowBox({"No station is selected!", "Selection", BoxIcon::kError, BoxButtons::kOk});
    return;
  }
  const StationRecord* record = services_.favorites().At(station->row);
  const std::optional<StationAddress> address =
      record->url() ? SplitStationAddress(*record->url()) : std::nullopt;
  if (!address) {
    ShowBox({"Can't parse the station URL!", "Error", BoxIcon::kError, BoxButtons::kOk});
    return;
  }
  if (Start(*address, *station)) {
    services_.notifier().Rate(record->url(), record->uuid());
  }
}

void PlayerController::PlayOrStop() {
  if (Running()) {
    Stop();
  } else {
    Play();
  }
}

void PlayerController::Stop() {
  const Turn turn(*this);
  // The session has to be stopped with the view it belongs to, so a test play goes through its own
  // screen.
  if (test_view_ != nullptr) {
    StopTestPlay(*test_view_);
  } else {
    StopSession();
  }
}

void PlayerController::Step(int delta) {
  const Turn turn(*this);
  // With nothing selected, a forward step gives row 0 and a backward one -1, which the range check
  // drops. On the last of 5 favorites, +1 gives row 5 and returns before the playing station is
  // stopped.
  const int row = selection_.row() < 0 ? (delta > 0 ? 0 : -1) : selection_.row() + delta;
  if (row < 0 || row >= Count()) {
    return;
  }
  const bool was_playing = Playing();
  if (was_playing) {
    StopSession();
  }
  Select(row);
  if (was_playing) {
    Play();
  }
}

bool PlayerController::PlayAddress(const std::string& address) {
  if (!HasWebScheme(address)) {
    return false;
  }
  const std::optional<StationAddress> split = SplitStationAddress(address);
  if (!split) {
    return false;
  }
  // The turn opens only after both address checks, so a refused address stops nothing and emits
  // nothing.
  const Turn turn(*this);
  Stop();
  Start(*split, Station{-1, address, address});
  return true;
}

bool PlayerController::Start(const StationAddress& address, Station station) {
  if (Running()) {
    Stop();  // a test play, which the main player's start ends
  }
  player_.SetStation(address);
  // Clearing the song lets Title fall back to the new station's name, and clearing the start time
  // lets SetStatus begin a new count.
  SetSongLine({});
  playing_since_.reset();
  selection_.set_playing_row(station.row);
  // Set before the player starts, because CurrentStation reads it as soon as a session runs. After
  // a failed start it may stay set: Playing() is false then, so it is not used.
  playing_ = std::move(station);
  if (!player_.StartPlayer(*this)) {
    return false;
  }
  SetStatus({SessionPhase::kConnecting});
  return true;
}

void PlayerController::StopSession() {
  player_.StopPlayer(*this);
}

bool PlayerController::StartTestPlay(const StationAddress& address, PlayerView& screen) {
  const Turn turn(*this);
  Stop();
  player_.SetStation(address);
  // Set before StartPlayer, so that Playing() does not take the new session for the main player's.
  // The Stop above is a nested turn, whose end leaves this field alone.
  test_view_ = &screen;
  DeferredBoxes deferred(*this, screen);
  if (!player_.StartPlayer(deferred)) {
    test_view_ = nullptr;
    return false;
  }
  return true;
}

void PlayerController::StopTestPlay(PlayerView& screen) {
  const Turn turn(*this);
  // A screen can end only its own test play; a call from another one changes nothing.
  if (test_view_ != &screen) {
    return;
  }
  player_.StopPlayer(screen);
  test_view_ = nullptr;
}

void PlayerController::OnTestPlayMessage(PlayerView& screen, IcyMetadata& metadata,
                                         const Message& message) {
  const Turn turn(*this);
  DeferredBoxes deferred(*this, screen);
  HandlePlayerMessage(player_, deferred, metadata, message);
  if (test_view_ == &screen && !Running()) {
    test_view_ = nullptr;  // the session ended by itself
  }
}

void PlayerController::OnMessage(Message& message) {
  const Turn turn(*this);
  HandlePlayerMessage(player_, *this, metadata_, message);
}

PlayState PlayerController::State() const {
  // Asked first because status_ holds only what the main player's sessions reported, not how the
  // test play goes.
  if (test_view_ != nullptr && Running()) {
    return PlayState::kTestPlaying;
  }
  switch (status_.phase) {
    case SessionPhase::kStopped:
      return PlayState::kStopped;
    case SessionPhase::kConnecting:
      return PlayState::kConnecting;
    case SessionPhase::kBuffering:
      return PlayState::kBuffering;
    case SessionPhase::kPlaying:
      return PlayState::kPlaying;
    case SessionPhase::kReconnecting:
      return PlayState::kReconnecting;
  }
  return PlayState::kStopped;
}

void PlayerController::SetStatus(const SessionStatus& status) {
  // The time played runs from the first "Playing..." and goes on through reconnections.
  if (status.phase == SessionPhase::kPlaying && !playing_since_) {
    playing_since_ = std::chrono::steady_clock::now();
  } else if (status.phase == SessionPhase::kStopped) {
    playing_since_.reset();
  }
  status_ = status;
  Q_EMIT StatusLineChanged();
}

void PlayerController::SetSongLine(const std::string& text) {
  song_ = text;
  Q_EMIT SongLineChanged();
}

void PlayerController::SetMessageLine(const std::string& text) {
  Q_EMIT MessageLineChanged(QString::fromStdString(text));
}

void PlayerController::ShowBox(const MessageBoxSpec& box) {
  // Inside a turn the box waits with a null view, meaning this controller. Outside one it is shown
  // at once, or dropped when no shower is set.
  if (depth_ > 0) {
    waiting_boxes_.emplace_back(nullptr, box);
  } else if (show_box_) {
    show_box_(box);
  }
}

void PlayerController::EndTurn() {
  if (--depth_ > 0) {
    return;
  }
  // Reached however the session ended, by command, by a message or by a failed start, so the
  // desktop is not kept awake without a session.
  if (!Running()) {
    test_view_ = nullptr;
    inhibitor_.Release();
  }
  Q_EMIT StateChanged();
  // A box's loop may let the next command in, which may raise boxes of its own.
  const auto boxes = std::exchange(waiting_boxes_, {});
  // The depth is zero by now, so ShowBox shows these instead of queuing them again. The list was
  // moved out first, so boxes raised by a nested command go into a fresh one and do not disturb
  // this loop.
  for (const auto& [view, box] : boxes) {
    if (view != nullptr) {
      view->ShowBox(box);
    } else {
      ShowBox(box);
    }
  }
}

}  // namespace kestrune
