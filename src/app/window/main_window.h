#pragma once

#include <QLabel>
#include <QMenu>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/app_ids.h"
#include "app/app_services.h"
#include "app/desktop/sleep_inhibitor.h"
#include "app/directory_errand.h"
#include "app/identity_request.h"
#include "app/screens/share_screen.h"
#include "app/screens/station_screen_context.h"
#include "app/window/drawing_resources.h"
#include "app/window/main_layout.h"
#include "app/window/soft_key_bar.h"
#include "app/window/window_message_target.h"
#include "directory/genre_list.h"
#include "directory/news_list.h"
#include "directory/refresh_worker.h"
#include "platform/message_box.h"
#include "playback/player.h"
#include "stream/icy_metadata.h"

namespace kestrune {

class ArrowButton;
class FavoritesList;
class PlayButton;

// The program's one top-level window: the favorites, the round play button, the status, song
// and message lines, the logo and banner, and a soft-key bar at the bottom with the "File"
// popup. Everything above the bar is the client area that the layout fills; a resize lays it
// out again as a screen rotation does, while the fonts keep the size they got for `screen`.
//
// It receives the messages of the stream session, the playback graph and the refresh worker
// (through target()) and runs the commands of the menu, the play button, the list and the arrows.
// Everything here belongs to the UI thread. `services` and `prompter` must outlive the window.
class MainWindow final : public QWidget, public PlayerView {
 public:
  // `graph_thread` plays a session's audio (RunPlaybackGraph over GStreamer in the program);
  // `inhibit` keeps the desktop awake while a station plays (may be null).
  MainWindow(AppServices& services, Prompter& prompter, QSize screen, GraphThreadProc graph_thread,
             std::unique_ptr<InhibitBackend> inhibit);
  ~MainWindow() override;

  // PlayerView: the lines are set and drawn at once.
  MessageTarget& Target() override { return target_; }
  bool IsMainWindow() const override { return true; }
  void SetStatusLine(const std::string& text) override;
  void SetSongLine(const std::string& text) override;
  void SetMessageLine(const std::string& text) override;
  void ShowBox(const MessageBoxSpec& box) override;

  // Runs a menu command, also one the menu does not show (Podcast); commands whose screens the
  // program does not have yet do nothing.
  void RunCommand(int id);
  // What opening the "File" popup does before it shows.
  void PrepareMenu();
  QMenu& file_menu() { return soft_key_bar_->menu(); }
  QToolButton& file_button() { return soft_key_bar_->button(); }
  SoftKeyBar& soft_key_bar() { return *soft_key_bar_; }

  // A second copy of the program asked for this window.
  void BringToFront();
  // Places every child again for the current size, as after a rotation.
  void Relayout();
  // Sizes the window so that its client area is `client`.
  void ResizeClient(QSize client);
  // The area above the soft-key bar.
  QRect ClientRect() const;
  MainLayout CurrentLayout() const;

  QWidget* Control(ControlId id) const;
  FavoritesList& favorites_list() { return *list_; }
  PlayButton& play_button() { return *play_button_; }
  const QString& status_text() const { return status_text_; }
  const QString& song_text() const { return song_text_; }
  const QString& message_text() const { return message_text_; }
  const DrawingResources& resources() const { return resources_; }
  AppSettings& settings() { return services_.settings(); }
  const Player& player() const { return player_; }
  const RefreshWorker& refresh_worker() const { return refresh_; }
  const SleepInhibitor& inhibitor() const { return inhibitor_; }
  const std::optional<GenreList>& genres() const { return genres_; }
  const std::optional<NewsList>& news() const { return news_; }
  // The hot picks: held for the whole run, filled by nothing in the program (tests fill it).
  StationList& hot_picks() { return hot_picks_; }
  // What the station screens opened from here work with.
  StationScreenContext StationScreens();
  bool shut_down() const { return shut_down_; }

  // How the share screen hands its addresses to the desktop (tests record them instead).
  void SetUrlOpener(UrlOpener opener) { url_opener_ = std::move(opener); }
  IdentityRequest& identity_request() { return identity_request_; }

  // Called with every text a line is given, so a test can follow a session step by step.
  using LineObserver = std::function<void(ControlId line, const QString& text)>;
  void SetLineObserver(LineObserver observer) { line_observer_ = std::move(observer); }
  // Called each time the window has shown the player's state (a press of the play button, a stop,
  // any message of the session), so that the desktop's media controls follow the window without
  // asking it again and again.
  using StateObserver = std::function<void()>;
  void SetStateObserver(StateObserver observer) { state_observer_ = std::move(observer); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateSoftKeyBar();
  void CreateChildren();
  void OnMessage(Message& message);
  void OnRefreshDone(Message& message);
  void OnPlayButton();
  // The double-click and "Start player": a click of the play button, posted to ourselves.
  void PostPlayClick();
  void ScrollList(Qt::Key key);
  void CloseProgram();
  // Closes every box and screen open over the window as "Back" or Cancel would.
  void DismissOpenWindows();
  // Moves a settings file that could not be read aside and tells the user where it was kept.
  void ReportUnreadableSettings();
  void StopPlayer();
  void ShowPlayerState();
  void SetLine(QLabel& line, ControlId id, QString& text, const std::string& value);
  void RefillFavorites();
  ScreenContext MakeScreenContext();
  void AddStation();
  void ShowNews();
  void OpenFavorites();
  void OpenHotPicks();
  void OpenSearch(bool shoutcast);
  // The destruction sequence: keep nothing of the directory's lists, cancel the directory's
  // requests and save (AppServices::Save), then tell what the save found.
  void ShutDown();

  AppServices& services_;
  Prompter& prompter_;
  const DrawingResources resources_;

  QString status_text_;
  QString song_text_;
  QString message_text_;
  IcyMetadata metadata_;
  std::optional<GenreList> genres_;  // the directory's genres, once loaded
  std::optional<NewsList> news_;     // the directory's news, once loaded
  bool closing_ = false;             // "Close" has begun
  bool shut_down_ = false;           // the settings were saved
  LineObserver line_observer_;
  StateObserver state_observer_;
  UrlOpener url_opener_ = DesktopUrlOpener();
  StationList hot_picks_;

  // Children, owned by Qt's parent chain; the seven controls are made in id order.
  PlayButton* play_button_ = nullptr;
  QLabel* status_line_ = nullptr;
  QLabel* song_line_ = nullptr;
  FavoritesList* list_ = nullptr;
  QLabel* message_line_ = nullptr;
  ArrowButton* up_arrow_ = nullptr;
  ArrowButton* down_arrow_ = nullptr;
  SoftKeyBar* soft_key_bar_ = nullptr;

  // The workers post here, so it is declared before (and outlives) the objects that own them.
  WindowMessageTarget target_;
  SleepInhibitor inhibitor_;  // touched by the session threads: outlives the player
  Player player_;
  RefreshWorker refresh_;
  IdentityRequest identity_request_;  // the About screen's identity, asked for off this thread
  DirectoryErrand hot_picks_request_;
  bool hot_picks_asked_ = false;  // the picks were asked for since the command last ran  // the
                                  // picks, asked for off this thread when none are held
};

}  // namespace kestrune
