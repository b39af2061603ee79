#pragma once

#include <QImage>

#include <functional>
#include <optional>

#include "app/kit/screen_dialog.h"
#include "app/player/player_controller.h"
#include "app/services/app_services.h"
#include "directory/genre_list.h"

namespace kestrune {

// What the station screens (list, search, view-and-test, properties) work with beside the
// screen basics: the program's services, its one player, and what the main window lends them.
// Everything belongs to the UI thread and outlives the screens.
struct StationScreenContext {
  ScreenContext screen;
  AppServices& services;
  // The program's one player. The view-and-test screen test-plays through it with itself as
  // the session's window; what a session says on the message line goes to the main window.
  PlayerController& player;
  const QImage& item_bitmap;  // shown under SHOUTcast stations
  const std::optional<GenreList>& genres;
};

}  // namespace kestrune
