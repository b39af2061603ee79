#pragma once

#include <QColor>

namespace kestrune {

// The program's colours, shared by the main window and the screens.
inline constexpr QRgb kGreen = qRgb(60, 150, 60);
inline constexpr QRgb kPink = qRgb(255, 105, 180);
inline constexpr QRgb kGold = qRgb(255, 215, 0);
inline constexpr QRgb kMessageText = qRgb(205, 92, 92);

}  // namespace kestrune
