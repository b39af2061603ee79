/*
 * Paints a flat gold triangle on green, taking the shape from ArrowTriangle at each paint so that
 * it follows the button's current size.
 */
#include "app/window/arrow_button.h"

#include <QPainter>

#include "app/window/drawing_resources.h"
#include "app/window/main_layout.h"

namespace kestrune {

ArrowButton::ArrowButton(bool up, QWidget* parent) : QAbstractButton(parent), up_(up) {
  setFocusPolicy(Qt::NoFocus);
  // The button shows no text, so this name tells a screen reader which arrow it is.
  setAccessibleName(up ? QStringLiteral("Scroll up") : QStringLiteral("Scroll down"));
}

void ArrowButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.fillRect(rect(), QColor(kGreen));
  painter.setBrush(QColor(kGold));
  painter.drawPolygon(ArrowTriangle(size(), up_));
}

}  // namespace kestrune
