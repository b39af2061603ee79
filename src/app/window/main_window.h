#pragma once

#include <QMenu>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <string>

#include "app/kit/soft_key_bar.h"
#include "app/services/app_services.h"
#include "app/window/drawing_resources.h"
#include "app/window/main_controls.h"
#include "app/window/main_layout.h"
#include "app/window/window_ids.h"
#include "platform/message_box.h"

namespace kestrune {

class PlayerController;

// What the "File" menu's commands other than "Close" reach; the program's wiring gives them.
struct MenuCommands {
  // Runs command `id` with whatever it opens over `over`.
  std::function<void(int id, QWidget& over)> run;
  // What opening the popup does before it shows.
  std::function<void(QMenu& menu)> prepare;
};

// The program's one top-level window: shows the favorites, the round play button, the status,
// song and message lines, the logo and banner, and a soft-key bar with the "File" popup, and
// forwards what the user does there to the player controller and the screen commands.
//
// Everything above the bar is the client area that the layout fills; a resize lays it out again
// as a screen rotation does, while the fonts keep the size they got for their screen. The
// window's collaborators are given to it by the program's wiring (KestruneApp), which makes them
// before the window and keeps them after it.
// Everything here belongs to the UI thread. Everything it is given must outlive the window.
class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  // `shut_down` keeps what the run leaves (the directory's answers, the settings) once the window
  // has closed and the player has stopped.
  MainWindow(AppServices& services, Prompter& prompter, const DrawingResources& resources,
             PlayerController& controller, MenuCommands commands, std::function<void()> shut_down);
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

  // What the window is told to show.
  void SetMessageLine(const std::string& text);
  // The favorites list takes the keyboard.
  void FocusList();
  // Shows `box`, unless the program is closing: nothing may hold up a close.
  void ShowBox(const MessageBoxSpec& box);

  // Called with every text a line is given, so a test can follow a session step by step.
  using LineObserver = std::function<void(ControlId line, const QString& text)>;
  void SetLineObserver(LineObserver observer) { line_observer_ = std::move(observer); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateSoftKeyBar();
  void CreateChildren();
  void ConnectController();
  void ShowPlayerState();
  void ScrollList(Qt::Key key);
  void CloseProgram();
  // Closes every box and screen open over the window as "Back" or Cancel would.
  void DismissOpenWindows();
  // Moves a settings file that could not be read aside and tells the user where it was kept.
  void ReportUnreadableSettings();
  void SetLine(AnnouncedLine& line, ControlId id, QString& text, const QString& value);

  AppServices& services_;
  Prompter& prompter_;
  const DrawingResources& resources_;
  PlayerController& controller_;
  const MenuCommands commands_;
  const std::function<void()> shut_down_;

  QString status_text_;
  QString song_text_;
  QString message_text_;
  bool closing_ = false;         // "Close" has begun
  bool model_changing_ = false;  // the favorites' rows are moving: the selection is not the user's
  LineObserver line_observer_;

  // Children, owned by Qt's parent chain.
  MainControls controls_;
  SoftKeyBar* soft_key_bar_ = nullptr;
};

}  // namespace kestrune
