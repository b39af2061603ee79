#pragma once

#include <QImage>

#include <functional>
#include <optional>

#include "app/app_services.h"
#include "app/screens/screen_dialog.h"
#include "directory/genre_list.h"
#include "playback/player.h"

namespace kestrune {

// What the station screens (list, search, view-and-test, properties) work with beside the
// screen basics: the program's services, its one player, and what the main window lends them.
// Everything belongs to the UI thread and outlives the screens.
struct StationScreenContext {
  ScreenContext screen;
  AppServices& services;
  // The program's one player. The view-and-test screen plays through it with itself as the
  // window, after the list screen stopped it on the main window.
  Player& player;
  // The main window as a player view: its message line takes what a session says there.
  PlayerView& main_view;
  // Stops the player on the main window (its lines, its button, the desktop's inhibition).
  std::function<void()> stop_main_player;
  const QImage& item_bitmap;  // shown under SHOUTcast stations
  const std::optional<GenreList>& genres;
};

}  // namespace kestrune
