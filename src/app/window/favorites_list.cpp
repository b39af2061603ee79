#include "app/window/favorites_list.h"

#include <QKeyEvent>

#include "app/window/drawing_resources.h"

namespace kestrune {

FavoritesList::FavoritesList(QWidget* parent) : QListWidget(parent) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, QColor(kGreen));
  colours.setColor(QPalette::Window, QColor(kGreen));
  setPalette(colours);
}

int FavoritesList::SelectedRow() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.front());
}

void FavoritesList::keyPressEvent(QKeyEvent* event) {
  // Space too, as on any push button, so the keyboard alone can start and stop a station.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)) {
    event->accept();
    Q_EMIT EnterPressed();
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace kestrune
