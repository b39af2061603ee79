#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

#include "app/player/player_controller.h"
#include "app/screens/share_screen.h"
#include "app/screens/station_screen_context.h"
#include "app/services/app_services.h"
#include "app/services/directory_errand.h"
#include "app/services/directory_lists.h"
#include "app/services/identity_request.h"
#include "app/window/drawing_resources.h"

namespace kestrune {

// Runs the "File" menu's commands (and Podcast, which the menu does not show) but "Close": each
// opens its screen over the widget it is given and, once the screen has closed, says so
// (ScreenClosed), so that whoever shows the favorites gives them the keyboard again. Texts for
// the message line go out as MessageLine.
//
// UI thread only; everything it is given outlives it.
class ScreenCommands final : public QObject {
  Q_OBJECT

 public:
  ScreenCommands(AppServices& services, Prompter& prompter, const DrawingResources& resources,
                 PlayerController& player, DirectoryLists& lists);
  ~ScreenCommands() override;

  // Runs command `id` with its screen over `over`; an id that names no screen does nothing.
  void Run(int id, QWidget& over);
  // What opening the "File" popup does before it shows.
  void PrepareMenu(QMenu& menu) const;

  // What the station screens opened over `over` work with.
  StationScreenContext StationScreens(QWidget& over);
  // How the share screen hands its addresses to the desktop (tests record them instead).
  void SetUrlOpener(UrlOpener opener) { url_opener_ = std::move(opener); }
  IdentityRequest& identity_request() { return identity_request_; }

 Q_SIGNALS:
  void MessageLine(const QString& text);
  void ScreenClosed();

 private:
  ScreenContext MakeScreenContext(QWidget& over);
  void AddStation(QWidget& over);
  void ShowNews(QWidget& over);
  void OpenFavorites(QWidget& over);
  void OpenHotPicks(QWidget& over);
  void OpenSearch(QWidget& over, bool shoutcast);
  void SetMessageLine(const std::string& text) { Q_EMIT MessageLine(QString::fromStdString(text)); }

  AppServices& services_;
  Prompter& prompter_;
  const DrawingResources& resources_;
  PlayerController& player_;
  DirectoryLists& lists_;
  UrlOpener url_opener_ = DesktopUrlOpener();
  IdentityRequest identity_request_;  // the About screen's identity, asked for off this thread
  // The hot picks' answer comes back to this object's own receiver, so none arrives once it is
  // gone; their screen opens over the widget the command was given, unless that went meanwhile.
  QObject answers_;
  DirectoryErrand hot_picks_request_;  // the picks, asked for off this thread when none are held
  bool hot_picks_asked_ = false;       // the picks were asked for since the command last ran
  QPointer<QWidget> hot_picks_over_;
};

}  // namespace kestrune
