#pragma once

#include <QMenu>

#include <span>

#include "app/kit/soft_key_bar.h"

namespace kestrune {

// The popup as the program defines it, in order. Hot picks and Podcast are removed by
// PrepareFileMenu before the popup is first shown.
std::span<const MenuEntry> FileMenuEntries();

// Fills `menu` with FileMenuEntries(); each action carries its command id as data.
void FillFileMenu(QMenu& menu);

// What the station directory offers, which decides the directory's items.
struct MenuDirectory {
  bool lists_shoutcast = true;  // else one search item, "Search stations"
  bool publishes_news = true;   // else no "Last news"
};

// Runs each time the popup opens, before it shows: the player item's text, Hot picks and Podcast
// removed for good, the search and news items as `directory` has them, and the search items
// greyed while the refresh worker runs.
void PrepareFileMenu(QMenu& menu, bool player_running, bool refresh_running,
                     MenuDirectory directory = {});

}  // namespace kestrune
