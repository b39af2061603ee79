#pragma once

#include <QWidget>

#include <functional>

#include "app/window/announced_line.h"
#include "app/window/drawing_resources.h"
#include "app/window/window_ids.h"

namespace kestrune {

class ArrowButton;
class FavoritesList;
class PlayButton;

// The main window's seven controls, made in id order with their ids, fonts and colours.
// Each is owned by the window through Qt's parent chain; UI thread only.
struct MainControls {
  PlayButton* play_button = nullptr;
  AnnouncedLine* status_line = nullptr;
  AnnouncedLine* song_line = nullptr;
  FavoritesList* list = nullptr;
  AnnouncedLine* message_line = nullptr;
  ArrowButton* up_arrow = nullptr;
  ArrowButton* down_arrow = nullptr;

  // Makes them as children of `window`; `shoutcast(row)` tells which favorites are drawn with
  // the SHOUTcast picture.
  static MainControls Make(QWidget& window, const DrawingResources& resources,
                           std::function<bool(int row)> shoutcast);

  // The control with resource id `id`.
  QWidget* Control(ControlId id) const;
};

}  // namespace kestrune
