#include "app/screens/station_radio_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "app/screens/line_count.h"

namespace kestrune {
namespace {

constexpr int kLineGap = 2;  // each line is the text's height plus this

}  // namespace

StationRadioButton::StationRadioButton(const QString& text, QWidget* parent)
    : QRadioButton(text, parent) {
  setAccessibleName(text);
}

int StationRadioButton::TextIndent() const {
  return style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this) +
         style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this);
}

int StationRadioButton::WrappedHeight(int width) const {
  const TextLines lines = MeasureLines(fontMetrics(), text(), std::max(width - TextIndent(), 1));
  return lines.count * (lines.line_height + kLineGap);
}

void StationRadioButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QFontMetrics metrics = fontMetrics();
  const int line_height = metrics.height() + kLineGap;
  const int indicator_width =
      style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this);
  const int indicator_height =
      style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, this);
  // The indicator stands beside the first line.
  option.rect = QRect(0, std::max((line_height - indicator_height) / 2, 0), indicator_width,
                      indicator_height);
  painter.drawPrimitive(QStyle::PE_IndicatorRadioButton, option);

  const int indent = TextIndent();
  const int text_width = std::max(width() - indent, 1);
  const FitCount fit = [&metrics](QStringView part, int limit) {
    return FitCountOf(metrics, part, limit);
  };
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  int top = kLineGap / 2;
  int text_right = indent;
  const QString name = text();
  for (const QStringView line : WrapLines(name, text_width, fit)) {
    const QString shown = line.toString().trimmed();
    painter.drawText(QRect(indent, top, text_width, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    text_right = std::max(text_right, indent + metrics.horizontalAdvance(shown));
    top += line_height;
  }
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect =
        QRect(indent - 2, 0, std::min(text_right, width()) - indent + 4, std::min(top, height()));
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void StationRadioButton::keyPressEvent(QKeyEvent* event) {
  if (step_ && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Up:
      case Qt::Key_Left:
        step_(-1);
        event->accept();
        return;
      case Qt::Key_Down:
      case Qt::Key_Right:
        step_(1);
        event->accept();
        return;
      default:
        break;
    }
  }
  QRadioButton::keyPressEvent(event);
}

bool StationRadioButton::hitButton(const QPoint& pos) const {
  return rect().contains(pos);
}

}  // namespace kestrune
