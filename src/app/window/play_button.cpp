/*
 * Paints the start/stop button from one flag and keeps its accessible name in step. SetRunning()
 * changes the flag and schedules a repaint, in which paintEvent() picks the shape.
 */
#include "app/window/play_button.h"

#include <QPainter>

#include "app/window/drawing_resources.h"
#include "app/window/main_layout.h"

namespace kestrune {
namespace {

// What a screen reader calls the button: what pressing it does now.
QString AccessibleNameFor(bool running) {
  return running ? QStringLiteral("Stop") : QStringLiteral("Play");
}

}  // namespace

PlayButton::PlayButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  // SetRunning(false) on a new button changes nothing, so the first name has to be set here.
  setAccessibleName(AccessibleNameFor(running_));
}

void PlayButton::SetRunning(bool running) {
  if (running_ != running) {
    running_ = running;
    setAccessibleName(AccessibleNameFor(running_));
    update();
  }
}

void PlayButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The disc leaves the corners uncovered, so the green goes down first.
  painter.fillRect(rect(), QColor(kGreen));
  painter.setBrush(QColor(kPink));
  painter.drawEllipse(QRectF(0, 0, width(), height()));
  painter.setBrush(QColor(kGold));
  if (running_) {
    painter.drawRect(StopSquare(size()));
  } else {
    painter.drawPolygon(PlayTriangle(size()));
  }
}

}  // namespace kestrune
