#include "app/kit/font_heights.h"

#include <QFontMetrics>

#include <algorithm>

namespace kestrune {

FontHeights FontHeightsFor(int screen_smaller_side) {
  FontHeights heights;
  if (screen_smaller_side > 0) {
    heights.status = screen_smaller_side / 17;
    heights.song = screen_smaller_side / 18;
    heights.list = screen_smaller_side / 20;
    heights.soft_key = screen_smaller_side / 20;
  }
  return heights;
}

QFont MakePixelFont(int pixel_height, bool bold) {
  // The height is the whole cell of a line, as the layout's whole-line rounding assumes: the em
  // size shrinks until ascent plus descent fit into it.
  QFont font;
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  int em = std::max(pixel_height, 1);
  font.setPixelSize(em);
  while (em > 1 && QFontMetrics(font).height() > pixel_height) {
    font.setPixelSize(--em);
  }
  return font;
}

}  // namespace kestrune
