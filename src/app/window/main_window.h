#pragma once

#include <QLabel>
#include <QMenu>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/app_ids.h"
#include "app/app_services.h"
#include "app/directory_lists.h"
#include "app/player_controller.h"
#include "app/screen_commands.h"
#include "app/window/drawing_resources.h"
#include "app/window/main_controls.h"
#include "app/window/main_layout.h"
#include "app/window/soft_key_bar.h"
#include "app/window/window_message_target.h"

namespace kestrune {

// The program's one top-level window: shows the favorites, the round play button, the status,
// song and message lines, the logo and banner, and a soft-key bar with the "File" popup, and
// forwards what the user does there to the player controller and the screen commands.
//
// Everything above the bar is the client area that the layout fills; a resize lays it out again
// as a screen rotation does, while the fonts keep the size they got for `screen`. The window
// owns its collaborators (the player controller, the directory's lists, the screen commands)
// and lends them out for the program's wiring and for tests.
// Everything here belongs to the UI thread. `services` and `prompter` must outlive the window.
class MainWindow final : public QWidget, private CommandWindow {
  Q_OBJECT

 public:
  // `graph_thread` plays a session's audio (RunPlaybackGraph over GStreamer in the program);
  // `inhibit` keeps the desktop awake while a station plays (may be null); `volume` is the level
  // the graph thread's pipelines play at (may be null).
  MainWindow(AppServices& services, Prompter& prompter, QSize screen, GraphThreadProc graph_thread,
             std::unique_ptr<InhibitBackend> inhibit,
             std::shared_ptr<PlaybackVolume> volume = nullptr);
  ~MainWindow() override;

  // Runs a menu command, also one the menu does not show (Podcast); "Close" is the window's own,
  // the others open their screens.
  void RunCommand(int id);
  // What opening the "File" popup does before it shows.
  void PrepareMenu();
  // A second copy of the program asked for this window.
  void BringToFront();
  // Places every child again for the current size, as after a rotation.
  void Relayout();
  // Sizes the window so that its client area is `client`.
  void ResizeClient(QSize client);
  // The area above the soft-key bar.
  QRect ClientRect() const;
  MainLayout CurrentLayout() const;

  // What it shows.
  QWidget* Control(ControlId id) const { return controls_.Control(id); }
  FavoritesList& favorites_list() { return *controls_.list; }
  PlayButton& play_button() { return *controls_.play_button; }
  QMenu& file_menu() { return soft_key_bar_->menu(); }
  QToolButton& file_button() { return soft_key_bar_->button(); }
  SoftKeyBar& soft_key_bar() { return *soft_key_bar_; }
  const QString& status_text() const { return status_text_; }
  const QString& song_text() const { return song_text_; }
  const QString& message_text() const { return message_text_; }
  const DrawingResources& resources() const { return resources_; }
  AppSettings& settings() { return services_.settings(); }
  bool shut_down() const { return shut_down_; }

  // Its collaborators.
  PlayerController& controller() { return controller_; }
  DirectoryLists& lists() { return lists_; }
  ScreenCommands& commands() { return commands_; }

  // Called with every text a line is given, so a test can follow a session step by step.
  using LineObserver = std::function<void(ControlId line, const QString& text)>;
  void SetLineObserver(LineObserver observer) { line_observer_ = std::move(observer); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // CommandWindow
  QWidget& widget() override { return *this; }
  void SetMessageLine(const std::string& text) override;
  void RefillFavorites() override;
  void FocusList() override;

  void CreateSoftKeyBar();
  void CreateChildren();
  void ConnectController();
  void OnMessage(Message& message);
  void ShowBox(const MessageBoxSpec& box);
  void ShowPlayerState();
  void ScrollList(Qt::Key key);
  void CloseProgram();
  // Closes every box and screen open over the window as "Back" or Cancel would.
  void DismissOpenWindows();
  // Moves a settings file that could not be read aside and tells the user where it was kept.
  void ReportUnreadableSettings();
  void SetLine(AnnouncedLine& line, ControlId id, QString& text, const QString& value);
  // The destruction sequence: keep nothing of the directory's lists, cancel the directory's
  // requests and save (AppServices::Save), then tell what the save found.
  void ShutDown();

  AppServices& services_;
  Prompter& prompter_;
  const DrawingResources resources_;

  QString status_text_;
  QString song_text_;
  QString message_text_;
  bool closing_ = false;    // "Close" has begun
  bool shut_down_ = false;  // the settings were saved
  bool refilling_ = false;  // the list is being filled again: its selection is not the user's
  LineObserver line_observer_;

  // Children, owned by Qt's parent chain.
  MainControls controls_;
  SoftKeyBar* soft_key_bar_ = nullptr;

  // The refresh worker posts here, so it is declared before (and outlives) the lists.
  WindowMessageTarget target_;
  PlayerController controller_;
  DirectoryLists lists_;
  ScreenCommands commands_;
};

}  // namespace kestrune
