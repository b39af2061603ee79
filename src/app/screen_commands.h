#pragma once

#include <QMenu>
#include <QObject>
#include <QWidget>

#include <string>

#include "app/app_services.h"
#include "app/directory_errand.h"
#include "app/directory_lists.h"
#include "app/identity_request.h"
#include "app/player_controller.h"
#include "app/screens/share_screen.h"
#include "app/screens/station_screen_context.h"
#include "app/window/drawing_resources.h"

namespace kestrune {

// What the screen commands need of the window they open their screens over.
class CommandWindow {
 public:
  virtual ~CommandWindow() = default;
  virtual QWidget& widget() = 0;
  virtual void SetMessageLine(const std::string& text) = 0;
  // The favorites may have changed while a screen was open: the list shows them again.
  virtual void RefillFavorites() = 0;
  // A screen has closed: the favorites list takes the keyboard again.
  virtual void FocusList() = 0;
};

// Runs the "File" menu's commands (and Podcast, which the menu does not show) but "Close": each
// opens its screen over the main window and puts the window right once the screen has closed.
//
// UI thread only; everything it is given outlives it. `window` is not called before the first
// command runs, so the window may be made after this object.
class ScreenCommands {
 public:
  ScreenCommands(CommandWindow& window, AppServices& services, Prompter& prompter,
                 const DrawingResources& resources, PlayerController& player,
                 DirectoryLists& lists);

  // Runs command `id`; an id that names no screen does nothing.
  void Run(int id);
  // What opening the "File" popup does before it shows.
  void PrepareMenu(QMenu& menu) const;

  // What the station screens opened from here work with.
  StationScreenContext StationScreens();
  // How the share screen hands its addresses to the desktop (tests record them instead).
  void SetUrlOpener(UrlOpener opener) { url_opener_ = std::move(opener); }
  IdentityRequest& identity_request() { return identity_request_; }

 private:
  ScreenContext MakeScreenContext();
  void AddStation();
  void ShowNews();
  void OpenFavorites();
  void OpenHotPicks();
  void OpenSearch(bool shoutcast);

  CommandWindow& window_;
  AppServices& services_;
  Prompter& prompter_;
  const DrawingResources& resources_;
  PlayerController& player_;
  DirectoryLists& lists_;
  UrlOpener url_opener_ = DesktopUrlOpener();
  IdentityRequest identity_request_;  // the About screen's identity, asked for off this thread
  // The hot picks' answer comes back to this object's own receiver, so none arrives once it is
  // gone (the window it opens screens over may be made after it and go before it).
  QObject answers_;
  DirectoryErrand hot_picks_request_;  // the picks, asked for off this thread when none are held
  bool hot_picks_asked_ = false;       // the picks were asked for since the command last ran
};

}  // namespace kestrune
