/*
 * Loads the window's images and makes its fonts in one constructor pass; afterwards the object is
 * only read.
 */
#include "app/window/drawing_resources.h"

#include "app/kit/app_resources.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>

namespace kestrune {
namespace {

QImage LoadImage(const char* path) {
  // Comes before the path is opened, because the images load in the initializer list, ahead of any
  // constructor body.
  InitializeAppResources();
  return QImage(QString::fromLatin1(path));
}

}  // namespace

// The smaller screen side sizes the fonts, so 480 x 640 and 640 x 480 give equal heights. heights_
// must stay declared before the fonts, which read it.
DrawingResources::DrawingResources(QSize screen)
    : screen_(screen),
      heights_(FontHeightsFor(std::min(screen.width(), screen.height()))),
      logo_(LoadImage(":/kestrune/images/logo.png")),
      banner_(LoadImage(":/kestrune/images/banner.png")),
      mark_(LoadImage(":/kestrune/images/mark.png")),
      list_bitmap_(LoadImage(":/kestrune/images/list-item.png")),
      status_font_(MakePixelFont(heights_.status, true)),
      song_font_(MakePixelFont(heights_.song, false)),
      list_font_(MakePixelFont(heights_.list, true)),
      message_font_(MakePixelFont(heights_.message, true)) {}

std::optional<QSize> DrawingResources::SizeOf(const QImage& image) {
  if (image.isNull()) {
    return std::nullopt;
  }
  return image.size();
}

}  // namespace kestrune
