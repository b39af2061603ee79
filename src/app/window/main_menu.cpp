/*
 * Defines the File menu's entries and adapts the filled menu to the player, the refresh and the
 * station directory. FillFileMenu must run before PrepareFileMenu, which looks up actions by
 * command id and changes them in place. Texts and enabled states are set again on each call, but a
 * removed item does not return.
 */
#include "app/window/main_menu.h"

#include <QAction>
#include <QString>

#include "app/window/window_ids.h"

namespace kestrune {
namespace {

constexpr MenuEntry kFileMenu[] = {
    {command::kStartPlayer, text::kStartPlayer},
    {command::kHotPicks, "Hot picks"},
    {command::kSearchShoutcast, "Search SHOUTcast stations"},
    {command::kSearchOther, "Search other stations"},
    {command::kFavorites, "Favorites"},
    {command::kAddStation, "Add station by URL"},
    {command::kPodcast, "Podcast"},
    {command::kLastNews, "Last news"},
    {command::kShare, "Share with a friend"},
    {command::kAbout, "About"},
    {0, ""},
    {command::kClose, "Close"},
};

// Does nothing when the command is already gone, so preparing the menu repeatedly is harmless.
// removeAction only detaches the action; deleteLater frees it once control is back in the event
// loop.
void RemoveCommand(QMenu& menu, int id) {
  if (QAction* action = FindCommand(menu, id)) {
    menu.removeAction(action);
    action->deleteLater();
  }
}

}  // namespace

std::span<const MenuEntry> FileMenuEntries() {
  return kFileMenu;
}

void FillFileMenu(QMenu& menu) {
  FillMenu(menu, kFileMenu);
}

void PrepareFileMenu(QMenu& menu, bool player_running, bool refresh_running,
                     MenuDirectory directory) {
  if (QAction* player = FindCommand(menu, command::kStartPlayer)) {
    player->setText(QString::fromUtf8(player_running ? text::kStopPlayer : text::kStartPlayer));
  }
  RemoveCommand(menu, command::kHotPicks);
  if (!directory.lists_shoutcast) {
    // Both items would send the same request to a directory without SHOUTcast stations.
    RemoveCommand(menu, command::kSearchShoutcast);
    if (QAction* search = FindCommand(menu, command::kSearchOther)) {
      search->setText(QStringLiteral("Search stations"));
    }
  }
  if (!directory.publishes_news) {
    RemoveCommand(menu, command::kLastNews);
  }
  // Runs after the removals above, so a search item that was dropped is simply not found. Both
  // directions are set, which enables the items again once the refresh has ended.
  for (const int id : {command::kSearchShoutcast, command::kSearchOther}) {
    if (QAction* search = FindCommand(menu, id)) {
      search->setEnabled(!refresh_running);
    }
  }
  RemoveCommand(menu, command::kPodcast);
}

}  // namespace kestrune
