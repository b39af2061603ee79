#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

#include <optional>

#include "app/kit/colours.h"
#include "app/kit/font_heights.h"
#include "app/window/main_layout.h"

namespace kestrune {

// The images and fonts of the main window, made once when the window is created and shared by
// every paint. The fonts are sized for `screen` and keep their size when the window is later
// rotated or resized. UI thread only.
class DrawingResources {
 public:
  explicit DrawingResources(QSize screen);

  // None for an image that could not be decoded; such an image is simply not drawn.
  const QImage& logo() const { return logo_; }
  const QImage& banner() const { return banner_; }
  const QImage& mark() const { return mark_; }
  // The picture the station list screens show under SHOUTcast stations (161 x 30).
  const QImage& list_bitmap() const { return list_bitmap_; }
  std::optional<QSize> LogoSize() const { return SizeOf(logo_); }
  std::optional<QSize> BannerSize() const { return SizeOf(banner_); }

  QSize screen() const { return screen_; }
  const FontHeights& heights() const { return heights_; }
  const QFont& status_font() const { return status_font_; }
  const QFont& song_font() const { return song_font_; }
  const QFont& list_font() const { return list_font_; }
  const QFont& message_font() const { return message_font_; }

 private:
  static std::optional<QSize> SizeOf(const QImage& image);

  QSize screen_;
  FontHeights heights_;
  QImage logo_;
  QImage banner_;
  QImage mark_;
  QImage list_bitmap_;
  QFont status_font_;
  QFont song_font_;
  QFont list_font_;
  QFont message_font_;
};

}  // namespace kestrune
