/*
 * Builds the main window's child widgets and finds them again by id. Make creates each one as a
 * child of the window and tags it with its id; Control maps an id back to the stored pointer. The
 * struct holds plain pointers that it does not own, so copying it is cheap, but no copy may be
 * used once the window is gone.
 */
#include "app/window/main_controls.h"

#include <utility>

#include "app/window/arrow_button.h"
#include "app/window/favorite_item_delegate.h"
#include "app/window/favorites_list.h"
#include "app/window/play_button.h"

namespace kestrune {
namespace {

AnnouncedLine* MakeLine(QWidget& parent, const QFont& font, QColor text, QColor background) {
  auto* line = new AnnouncedLine(&parent);  // owned by parent
  line->setFont(font);
  line->setTextFormat(Qt::PlainText);  // station titles are never markup
  line->setWordWrap(true);
  line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A label paints no background of its own by default; without this the Window colour set below
  // would not show.
  line->setAutoFillBackground(true);
  QPalette colours = line->palette();
  colours.setColor(QPalette::WindowText, text);
  colours.setColor(QPalette::Window, background);
  line->setPalette(colours);
  return line;
}

// Stored as a dynamic property, so the id can be read from any QWidget without knowing its class.
void SetControlId(QWidget& widget, ControlId id) {
  widget.setProperty("controlId", static_cast<int>(id));
}

}  // namespace

MainControls MainControls::Make(QWidget& window, const DrawingResources& resources,
                                std::function<bool(int row)> shoutcast) {
  MainControls controls;
  // Creation order matters: by default Qt uses it for the tab order and for stacking, where later
  // siblings lie on top.
  controls.play_button = new PlayButton(&window);
  SetControlId(*controls.play_button, ControlId::kPlayButton);
  controls.status_line = MakeLine(window, resources.status_font(), Qt::white, QColor(kGreen));
  SetControlId(*controls.status_line, ControlId::kStatusLine);
  controls.song_line = MakeLine(window, resources.song_font(), Qt::white, QColor(kGreen));
  SetControlId(*controls.song_line, ControlId::kSongLine);
  controls.list = new FavoritesList(&window);
  SetControlId(*controls.list, ControlId::kFavoritesList);
  controls.list->setAccessibleName(QStringLiteral("Favorites"));
  controls.list->setFont(resources.list_font());
  // A view does not take ownership of its delegate, so the list is also passed as its parent and
  // deletes it. The delegate keeps a reference to `resources`, which must therefore outlive the
  // list.
  controls.list->setItemDelegate(
      new FavoriteItemDelegate(resources, std::move(shoutcast), controls.list));
  controls.message_line =
      MakeLine(window, resources.message_font(), QColor(kMessageText), Qt::white);
  SetControlId(*controls.message_line, ControlId::kMessageLine);
  controls.up_arrow = new ArrowButton(true, &window);
  SetControlId(*controls.up_arrow, ControlId::kUpArrow);
  controls.down_arrow = new ArrowButton(false, &window);
  SetControlId(*controls.down_arrow, ControlId::kDownArrow);
  return controls;
}

QWidget* MainControls::Control(ControlId id) const {
  switch (id) {
    case ControlId::kPlayButton:
      return play_button;
    case ControlId::kStatusLine:
      return status_line;
    case ControlId::kSongLine:
      return song_line;
    case ControlId::kFavoritesList:
      return list;
    case ControlId::kMessageLine:
      return message_line;
    case ControlId::kUpArrow:
      return up_arrow;
    case ControlId::kDownArrow:
      return down_arrow;
  }
  // Reached only by a value cast to ControlId that matches no case.
  return nullptr;
}

}  // namespace kestrune
