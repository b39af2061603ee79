#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

#include "app/kit/scroll_helpers.h"

namespace kestrune {

// The scrollable client area of a screen: one content widget that a screen fills with its
// controls, moved behind the visible part as the scroll bars move. The screen lays it out with
// Relayout, which sets the scroll ranges from the content size itself (so it works before the
// screen is first shown, when Qt's own resize handling has not run yet) and keeps the position
// in per mille of the range, or goes back to the top, as the screen asks.
//
// Scroll bar arrows move by one pixel, pages by the visible size, Home and End go to the top
// and bottom; the wheel and the arrow keys move by lines of text, and a control that takes the
// keyboard focus is scrolled into view. UI thread only.
class ScrollPane final : public QAbstractScrollArea {
 public:
  explicit ScrollPane(QWidget* parent);

  QWidget& content() const { return *content_; }

  // Places the pane at `place` (in its parent) and lays the content out: `lay_out` places the
  // content's controls for a visible width and returns the content size. It runs twice, as the
  // second run sees the scroll bar that the first one may have brought.
  void Relayout(const QRect& place, const std::function<QSize(int width)>& lay_out,
                ScrollKeep keep);

  // Scrolls as little as needed to show `rect` (content coordinates).
  void EnsureVisible(const QRect& rect);

  // The size of the part of the content that shows.
  QSize VisibleSize() const;

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Apply(const ScrollAxis& horizontal, const ScrollAxis& vertical, QSize content);
  void PlaceContent();
  int LineStep() const;

  QWidget* content_ = nullptr;  // owned by the viewport
};

}  // namespace kestrune
