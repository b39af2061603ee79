#pragma once

#include <QFont>
#include <QPolygon>
#include <QRect>
#include <QSize>

#include <optional>

#include "app/kit/font_heights.h"

namespace kestrune {

// The geometry of the main window as pure functions of its client size, the screen size, the
// image sizes and the font metrics, so tests check every number without a window. All rectangles
// are in client coordinates; every division drops the fraction, as the integer layout rules do.

// The pixel sizes assumed for the logo, banner and mark when an image cannot report its own.
inline constexpr QSize kLogoSize{125, 116};
inline constexpr QSize kBannerSize{468, 124};
inline constexpr QSize kMarkSize{73, 73};

inline constexpr int kMessageLineHeight = 22;
inline constexpr int kMinListItemHeight = 28;

// A favorites item: two list-font lines less one pixel, never below 28.
int ListItemHeight(int list_font_height);

// What the list's text metrics say about one line.
struct ListFontMetrics {
  int height = 0;  // ascent + descent
  int descent = 0;
  int internal_leading = 0;
  int external_leading = 0;
};

// The list's line height: height + descent - internal leading + external leading, or the list
// font's height when the metrics cannot be read.
int ListLineHeight(const std::optional<ListFontMetrics>& metrics, int list_font_height);
// The same for `font`, from its metrics.
int ListLineHeightOf(const QFont& font);

// What the main window's geometry is computed from.
struct LayoutInput {
  QSize client;
  QSize screen;                 // the screen the fonts and arrows are sized for
  std::optional<QSize> logo;    // none when the image is absent
  std::optional<QSize> banner;  // none when the image is absent
  int song_line_height = 13;    // the song font's height
  int list_line_height = 12;    // ListLineHeight()
};

// Where each part of the main window goes, as ComputeMainLayout places it.
struct MainLayout {
  std::optional<QRect> logo;    // none when absent or not drawable
  std::optional<QRect> banner;  // none when absent or not drawable
  QRect player_panel;
  QRect list_panel;
  QRect play_button;
  QRect status_line;
  QRect song_line;
  QRect message_line;
  // May have a height of 0 or less when the client is too low for a list; callers clamp.
  QRect favorites_list;
  QRect up_arrow;
  QRect down_arrow;
};

MainLayout ComputeMainLayout(const LayoutInput& input);

// The logo fitted into the box x 0..W/3, y 0..H/2, keeping its proportions.
std::optional<QRect> FitLogo(QSize client, QSize image);
// The banner fitted into the box x W/3..W, y 0..H/5, keeping its proportions.
std::optional<QRect> FitBanner(QSize client, QSize image);

// The arrow buttons' width: the screen's smaller side / 24.
int ArrowWidth(QSize screen);

// The gold glyph on the play button of `size`: a square while playing, else a right-pointing
// triangle.
QRect StopSquare(QSize button);
QPolygon PlayTriangle(QSize button);
// The gold triangle of an arrow button of `size`.
QPolygon ArrowTriangle(QSize button, bool up);

// Where a favorites item draws its mark and its text inside `item`.
QRect ItemMarkRect(const QRect& item);
QRect ItemTextRect(const QRect& item, QSize screen);

}  // namespace kestrune

namespace kestrune {

// The desktop stands in for the handheld's screen with a portrait window of 3:4 that takes at
// most three quarters of the available height and never more than 480 x 640. The fonts and
// arrows are sized for this "screen", and it is the window's first client size.
QSize DeviceScreenFor(QSize available);

}  // namespace kestrune
