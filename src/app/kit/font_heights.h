#pragma once

#include <QFont>

namespace kestrune {

// The message line's font height.
inline constexpr int kMessageFontHeight = 22;

// The pixel heights of the main window's five fonts, chosen for the screen's size; the screens
// opened over it use the same.
struct FontHeights {
  int status = 14;                   // bold
  int song = 13;                     // normal
  int list = 12;                     // bold
  int message = kMessageFontHeight;  // bold
  int soft_key = 12;                 // bold

  friend bool operator==(const FontHeights&, const FontHeights&) = default;
};

// From the screen's smaller side in pixels; 0 or less when the screen size cannot be read.
FontHeights FontHeightsFor(int screen_smaller_side);

// A plain font whose lines are `pixel_height` pixels high (ascent plus descent), bold or normal.
QFont MakePixelFont(int pixel_height, bool bold);

}  // namespace kestrune
