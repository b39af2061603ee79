#pragma once

#include <QMenu>

#include <span>

namespace kestrune {

// One entry of the "File" popup; id 0 is the separator.
struct MenuEntry {
  int id;
  const char* text;
};

// The popup as the program defines it, in order. Hot picks and Podcast are removed by
// PrepareFileMenu before the popup is first shown.
std::span<const MenuEntry> FileMenuEntries();

// Fills `menu` with FileMenuEntries(); each action carries its command id as data.
void FillFileMenu(QMenu& menu);

// Runs each time the popup opens, before it shows: the player item's text, Hot picks and Podcast
// removed for good, and both search items greyed while the refresh worker runs.
void PrepareFileMenu(QMenu& menu, bool player_running, bool refresh_running);

// The action of command `id`, or null when the menu does not hold it.
QAction* FindCommand(const QMenu& menu, int id);

// The command id an action carries; 0 for a separator or a foreign action.
int CommandOf(const QAction& action);

}  // namespace kestrune
