/*
 * Computes where everything in the main window goes, in whole pixels and without touching a
 * widget. ComputeMainLayout derives the panels, lines, list and arrows from the client size and
 * calls FitLogo and FitBanner for the images; the glyph and item functions work inside one button
 * or row. Arrow sizes come from the screen rather than the client, so they stay the same when the
 * window is resized. Fractions are dropped at each step, so regrouping a formula can move an edge
 * by a pixel.
 */
#include "app/window/main_layout.h"

#include <QFontMetrics>

#include <algorithm>

namespace kestrune {
namespace {

// A rectangle from its left, top, right and bottom edges, the right and bottom ones exclusive.
QRect FromEdges(int left, int top, int right, int bottom) {
  // With exclusive edges the size is a plain difference: left 2 and right 28 give a width of 26,
  // although QRect::right() then reports 27.
  return QRect(left, top, right - left, bottom - top);
}

// An aspect of 100 times width by height; none for an image that cannot be scaled.
std::optional<int> Aspect(QSize image) {
  if (image.width() <= 0 || image.height() <= 0) {
    return std::nullopt;
  }
  const int aspect = image.width() * 100 / image.height();
  // An image of 1 x 200 gives 100 / 200 = 0, which the fit functions would divide by.
  if (aspect <= 0) {
    return std::nullopt;
  }
  return aspect;
}

}  // namespace

// A font height of 12 gives 23, raised to 28; a height of 15 gives 29.
int ListItemHeight(int list_font_height) {
  return std::max(2 * list_font_height - 1, kMinListItemHeight);
}

int ListLineHeight(const std::optional<ListFontMetrics>& metrics, int list_font_height) {
  if (!metrics) {
    return list_font_height;
  }
  return metrics->height + metrics->descent - metrics->internal_leading + metrics->external_leading;
}

// Tries the full box height first and falls back to the full width when that is too wide. For a
// 480 x 640 client and a 125 x 116 image the box is 160 x 320 and the aspect 107; full height
// would need a width of 342, so the logo becomes 160 x 149 at y 171, resting on the bottom of its
// box.
std::optional<QRect> FitLogo(QSize client, QSize image) {
  const std::optional<int> aspect = Aspect(image);
  const int box_width = client.width() / 3;
  const int box_height = client.height() / 2;
  if (!aspect || box_width <= 0 || box_height <= 0) {
    return std::nullopt;
  }
  const int width_at_full_height = *aspect * box_height / 100;
  if (width_at_full_height < box_width) {
    return QRect((box_width - width_at_full_height) / 2, 0, width_at_full_height, box_height);
  }
  const int height = box_width * 100 / *aspect;
  return QRect(0, box_height - height, box_width, height);
}

// Works like FitLogo, but a banner limited by width is centred vertically. At 480 x 640 a 468 x
// 124 image has aspect 377 and a box of 320 x 128, which gives 320 x 84 at x 160, y 22.
std::optional<QRect> FitBanner(QSize client, QSize image) {
  const std::optional<int> aspect = Aspect(image);
  const int left = client.width() / 3;
  const int box_width = client.width() * 2 / 3;
  const int box_height = client.height() / 5;
  if (!aspect || box_width <= 0 || box_height <= 0) {
    return std::nullopt;
  }
  const int width_at_full_height = box_height * *aspect / 100;
  if (width_at_full_height < box_width) {
    return QRect(left + (box_width - width_at_full_height) / 2, 0, width_at_full_height,
                 box_height);
  }
  const int height = box_width * 100 / *aspect;
  return QRect(left, (box_height - height) / 2, box_width, height);
}

int ArrowWidth(QSize screen) {
  return std::min(screen.width(), screen.height()) / 24;
}

MainLayout ComputeMainLayout(const LayoutInput& input) {
  const int w = input.client.width();
  const int h = input.client.height();
  MainLayout layout;
  if (input.logo) {
    layout.logo = FitLogo(input.client, *input.logo);
  }
  if (input.banner) {
    layout.banner = FitBanner(input.client, *input.banner);
  }
  layout.player_panel = FromEdges(w / 3 + 2, h / 4 + 2, w - 2, h / 2 - 2);
  layout.list_panel = FromEdges(2, h / 2 + 22, w - 2, h - 2);
  layout.play_button = QRect(w / 3 + 5, h / 4 + 5, h / 4 - 10, h / 4 - 10);

  const int line_left = w / 3 + h / 4;
  const int line_width = w - line_left - 5;
  layout.status_line = QRect(line_left, h / 4 + 5, line_width, h / 8 - 5);
  // At least 1, since it is the divisor of the remainder below. With h = 640 and a line height of
  // 13, 80 - 80 % 13 = 78, so six whole lines fit and no cut-off one shows.
  const int song_unit = std::max(input.song_line_height, 1);
  layout.song_line = QRect(line_left, h / 4 + h / 8, line_width, h / 8 - (h / 8) % song_unit);
  layout.message_line = QRect(5, h / 2 - 2, w - 10, kMessageLineHeight);

  // Whole lines only; the remainder keeps the sign of a negative height, so a client too low
  // for a list gives a height of 0 or less.
  const int list_space = h / 2 - 29;
  // Also kept from being a zero divisor. With h = 640 and 12-pixel lines, the space of 291 becomes
  // a list 288 high.
  const int line = std::max(input.list_line_height, 1);
  layout.favorites_list = QRect(3, h / 2 + 26, w - 6, list_space - list_space % line);

  const int arrow_width = ArrowWidth(input.screen);
  const int arrow_height = arrow_width * 8 / 10;
  layout.up_arrow = QRect(w - arrow_width - 5, h / 2 + 26, arrow_width, arrow_height);
  layout.down_arrow = QRect(w - arrow_width - 5, h - arrow_height - 7, arrow_width, arrow_height);
  return layout;
}

// Taking the same truncated quarter from both sides keeps the square centred: 150 x 150 gives
// edges 37 and 113.
QRect StopSquare(QSize button) {
  const int w = button.width();
  const int h = button.height();
  return FromEdges(w / 4, h / 4, w - w / 4, h - h / 4);
}

// The tip lies 0.866 of half the button's height to the right of the upright side, which makes the
// three sides nearly equal. For 150 x 150 the corners are (50, 37), (50, 113) and (114, 75).
QPolygon PlayTriangle(QSize button) {
  const int w = button.width();
  const int h = button.height();
  QPolygon triangle;
  triangle << QPoint(w / 3, h / 4) << QPoint(w / 3, h - h / 4)
           << QPoint(w / 3 + (h / 2) * 866 / 1000, h / 2);
  return triangle;
}

QPolygon ArrowTriangle(QSize button, bool up) {
  const int w = button.width();
  const int h = button.height();
  QPolygon triangle;
  if (up) {
    triangle << QPoint(0, h) << QPoint(w / 2, 0) << QPoint(w, h);
  } else {
    triangle << QPoint(0, 0) << QPoint(w, 0) << QPoint(w / 2, h);
  }
  return triangle;
}

// A 26 x 26 square whose lower edge needs 28 pixels of row, which is what the minimum item height
// grants.
QRect ItemMarkRect(const QRect& item) {
  return FromEdges(item.left() + 2, item.top() + 2, item.left() + 28, item.top() + 28);
}

// The text starts at the same x with or without a mark. For a row 474 wide at x 0 and a 480 x 640
// screen, it runs from 30 to 453.
QRect ItemTextRect(const QRect& item, QSize screen) {
  const int right = item.left() + item.width() - (ArrowWidth(screen) + 1);
  return FromEdges(item.left() + 30, item.top(), right, item.top() + item.height());
}

}  // namespace kestrune

namespace kestrune {

QSize DeviceScreenFor(QSize available) {
  constexpr int kMaxHeight = 640;
  int height = std::min(kMaxHeight, available.height() * 3 / 4);
  int width = height * 3 / 4;
  // A narrow desktop limits the width instead: 300 x 800 first gives 450 x 600, then 300 x 400.
  if (width > available.width()) {
    width = available.width();
    height = width * 4 / 3;
  }
  return QSize(std::max(width, 1), std::max(height, 1));
}

// Needs a font sized in pixels, because pixelSize() is -1 for one sized in points. QFontMetrics
// reports no internal leading, so it is taken as what ascent and descent exceed the pixel size by:
// 13 + 3 - 14 = 2, for a line height of 16 + 3 - 2 = 17 without leading.
int ListLineHeightOf(const QFont& font) {
  const QFontMetrics metrics(font);
  ListFontMetrics line;
  line.height = metrics.height();
  line.descent = metrics.descent();
  line.internal_leading = std::max(metrics.ascent() + metrics.descent() - font.pixelSize(), 0);
  line.external_leading = metrics.leading();
  return ListLineHeight(line, font.pixelSize());
}

}  // namespace kestrune
