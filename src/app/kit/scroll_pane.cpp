/*
 * Moves one content widget behind a viewport, with scroll bars set from the sizes the caller
 * reports. Relayout notes the old position in per mille, places the pane and has the content laid
 * out; Apply then sets the bars and the content's place. After that, wheel, keys and focus changes
 * only set bar values, and the bars call scrollContentsBy, which moves the content. The bar
 * policies double as the record of which bars show, and VisibleSize reads them back.
 */
#include "app/kit/scroll_pane.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace kestrune {
namespace {

constexpr int kWheelNotch = 120;  // angle delta of one notch of a common wheel

// The range comes before the value because a scroll bar limits a value to its current range: 300
// set while the old maximum is still 100 would end as 100.
void SetAxis(QScrollBar& bar, const ScrollAxis& axis) {
  bar.setSingleStep(1);
  bar.setPageStep(axis.page);
  bar.setRange(0, axis.maximum);
  bar.setValue(axis.position);
}

}  // namespace

ScrollPane::ScrollPane(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);  // keys reach it from the focused control inside
  // The policies are switched between on and off by Apply, not left to Qt's "as needed", since
  // VisibleSize counts only bars that are set to always on.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  content_ = new QWidget(viewport());
  content_->setAutoFillBackground(false);
  // The signal reports focus changes in the whole application, hence the ancestor test. Mapping to
  // content_ gives coordinates that do not depend on the scroll position, as EnsureVisible
  // expects.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && content_->isAncestorOf(now)) {
      EnsureVisible(QRect(now->mapTo(content_, QPoint(0, 0)), now->size()));
    }
  });
}

QSize ScrollPane::VisibleSize() const {
  // Worked out from the pane's size and the policies, not read from the viewport, so it holds
  // before Qt has laid anything out. A pane 240 wide with a vertical bar of 16 shows 224.
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  QSize visible = size();
  if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
    visible.rwidth() -= extent;
  }
  if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
    visible.rheight() -= extent;
  }
  return visible.expandedTo(QSize(0, 0));
}

void ScrollPane::Relayout(const QRect& place, const std::function<QSize(int width)>& lay_out,
                          ScrollKeep keep) {
  // Taken before anything moves: the old ranges are the ones the position belongs to.
  const QScrollBar& across = *horizontalScrollBar();
  const QScrollBar& down = *verticalScrollBar();
  const bool relative = keep == ScrollKeep::kRelative;
  const int relative_x =
      relative ? RelativeScrollPosition(across.value(), across.minimum(), across.maximum()) : 0;
  const int relative_y =
      relative ? RelativeScrollPosition(down.value(), down.minimum(), down.maximum()) : 0;
  setGeometry(place);
  // Say a 240 by 200 pane starts without bars: the first pass lays out for 240 and gets height
  // 300, which brings the vertical bar; with a bar of 16, the second lays out for 224. The per
  // mille values stay those taken above, so limits met in the first pass do not shift the place.
  for (int pass = 0; pass < 2; ++pass) {
    const QSize visible = VisibleSize();
    const QSize content = lay_out(visible.width());
    Apply(ScrollAxisFor(content.width(), visible.width(), relative_x),
          ScrollAxisFor(content.height(), visible.height(), relative_y), content);
  }
}

void ScrollPane::Apply(const ScrollAxis& horizontal, const ScrollAxis& vertical, QSize content) {
  setHorizontalScrollBarPolicy(horizontal.needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(vertical.needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setViewportMargins(0, 0, 0, 0);  // places the viewport now, also while the screen is hidden
  content_->resize(content);
  SetAxis(*horizontalScrollBar(), horizontal);
  SetAxis(*verticalScrollBar(), vertical);
  // Setting a value the bar already has brings no scrollContentsBy, so the content is placed here
  // in any case.
  PlaceContent();
}

void ScrollPane::PlaceContent() {
  content_->move(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void ScrollPane::scrollContentsBy(int, int) {
  // The deltas are ignored: placing from the bars' absolute values cannot drift, and repeating it
  // does no harm.
  PlaceContent();
}

void ScrollPane::EnsureVisible(const QRect& rect) {
  QScrollBar& down = *verticalScrollBar();
  const int top = down.value();
  const int page = VisibleSize().height();
  if (rect.top() < top) {
    down.setValue(rect.top());
  } else if (rect.bottom() >= top + page) {
    // QRect's bottom is inclusive, hence the + 1. With a page of 100 at 0, a rect covering 120 ..
    // 139 scrolls to 140 - 100 = 40. For a rect taller than the page the minimum picks its top, so
    // its start shows.
    down.setValue(std::min(rect.top(), rect.bottom() + 1 - page));
  }
  QScrollBar& across = *horizontalScrollBar();
  const int left = across.value();
  const int width = VisibleSize().width();
  if (rect.left() < left) {
    across.setValue(rect.left());
  } else if (rect.right() >= left + width) {
    across.setValue(std::min(rect.left(), rect.right() + 1 - width));
  }
}

int ScrollPane::LineStep() const {
  return fontMetrics().height();
}

void ScrollPane::wheelEvent(QWheelEvent* event) {
  QPoint pixels = event->pixelDelta();
  if (pixels.isNull()) {
    // A wheel moves by whole lines per notch, in as many pieces as a fine wheel sends.
    const int per_notch = QApplication::wheelScrollLines() * LineStep();
    // With 3 lines of 20 pixels a notch is worth 60, and a fine wheel's step of 30 moves 30 * 60 /
    // 120 = 15.
    pixels = QPoint(event->angleDelta().x() * per_notch / kWheelNotch,
                    event->angleDelta().y() * per_notch / kWheelNotch);
  }
  QScrollBar& across = *horizontalScrollBar();
  QScrollBar& down = *verticalScrollBar();
  const QPoint before(across.value(), down.value());
  across.setValue(across.value() - pixels.x());
  down.setValue(down.value() - pixels.y());
  // At the end of the range nothing moves and the event stays ignored, so Qt offers it to the
  // parent widget.
  event->setAccepted(QPoint(across.value(), down.value()) != before);
}

void ScrollPane::keyPressEvent(QKeyEvent* event) {
  QScrollBar& down = *verticalScrollBar();
  switch (event->key()) {
    case Qt::Key_Home:
      down.setValue(down.minimum());
      break;
    case Qt::Key_End:
      down.setValue(down.maximum());
      break;
    case Qt::Key_Up:
      down.setValue(down.value() - LineStep());
      break;
    case Qt::Key_Down:
      down.setValue(down.value() + LineStep());
      break;
    case Qt::Key_PageUp:
      // Moves by the page step that SetAxis took from the visible height.
      down.triggerAction(QAbstractSlider::SliderPageStepSub);
      break;
    case Qt::Key_PageDown:
      down.triggerAction(QAbstractSlider::SliderPageStepAdd);
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace kestrune
