#pragma once

#include <QSize>
#include <QWidget>

#include <memory>
#include <string>

#include "app/kit/event_loop_target.h"
#include "app/player/player_controller.h"
#include "app/screen_commands.h"
#include "app/services/app_services.h"
#include "app/services/directory_lists.h"
#include "app/window/drawing_resources.h"
#include "app/window/main_window.h"

namespace kestrune {

// Makes the main window and what it forwards to (the player controller, the directory's lists,
// the screen commands), wires them together, and saves what the run leaves once they are done.
//
// The collaborators are made before the window and go after it, so the window only ever holds
// references; the screen commands open their screens over the window it hands them, and their
// signals reach the window through connections made here. The program's wiring (MPRIS,
// the single instance, the termination signals) and the tests take the collaborators from here,
// never from the window.
//
// The end of the run: "Close" (or the window manager's close) stops the player, and once the
// window has closed the refresh's answers are kept and the settings saved, once; an app that is
// destroyed without that closing stops and saves the same way.
// UI thread only. `services` and `prompter` must outlive the app.
class KestruneApp final {
 public:
  // `graph_thread` plays a session's audio (RunPlaybackGraph over GStreamer in the program);
  // `inhibit` keeps the desktop awake while a station plays (may be null); `volume` is the level
  // the graph thread's pipelines play at (may be null). The window's fonts are sized for
  // `screen`.
  KestruneApp(AppServices& services, Prompter& prompter, QSize screen, GraphThreadProc graph_thread,
              std::unique_ptr<InhibitBackend> inhibit,
              std::shared_ptr<PlaybackVolume> volume = nullptr);
  ~KestruneApp();

  KestruneApp(const KestruneApp&) = delete;
  KestruneApp& operator=(const KestruneApp&) = delete;

  MainWindow& window() { return window_; }
  PlayerController& controller() { return controller_; }
  DirectoryLists& lists() { return lists_; }
  ScreenCommands& commands() { return commands_; }
  AppSettings& settings() { return services_.settings(); }
  // The settings were saved: the run is over.
  bool shut_down() const { return shut_down_; }

 private:
  // What the refresh worker posts.
  void OnMessage(Message& message);
  // Keeps nothing of the directory's lists, cancels the directory's requests and saves
  // (AppServices::Save), then tells what the save found. Once.
  void ShutDown();

  AppServices& services_;
  const DrawingResources resources_;
  bool shut_down_ = false;
  // The refresh worker posts here, so it is declared before (and outlives) the lists.
  EventLoopTarget target_;
  PlayerController controller_;
  DirectoryLists lists_;
  ScreenCommands commands_;
  MainWindow window_;  // last: it forwards to everything above
};

}  // namespace kestrune
