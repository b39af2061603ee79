/*
 * Presents the favorites' model as a single-selection list and turns key presses and selection
 * changes into signals. The play keys end here as EnterPressed, while other keys, such as the Up
 * and Down that the main window sends for its arrow buttons, go on to QListView. Every selection
 * change, by the user or by setCurrentRow, leaves through SelectionMoved.
 */
#include "app/window/favorites_list.h"

#include <QKeyEvent>

#include "app/window/drawing_resources.h"

namespace kestrune {

FavoritesList::FavoritesList(QWidget* parent) : QListView(parent) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Lets the view measure one row and reuse its height, so the delegate must not vary the height
  // by row.
  setUniformItemSizes(true);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, QColor(kGreen));
  colours.setColor(QPalette::Window, QColor(kGreen));
  setPalette(colours);
}

int FavoritesList::count() const {
  return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

// Gives -1 when nothing is selected or no model is set yet.
int FavoritesList::SelectedRow() const {
  const QModelIndexList selected =
      selectionModel() != nullptr ? selectionModel()->selectedIndexes() : QModelIndexList();
  return selected.isEmpty() ? -1 : selected.front().row();
}

void FavoritesList::setCurrentRow(int row) {
  if (selectionModel() == nullptr) {
    return;
  }
  if (row < 0 || row >= count()) {
    // Clears only the selection: the current index stays, so currentRow() may still name the old
    // row while SelectedRow() gives -1.
    selectionModel()->clearSelection();
    return;
  }
  selectionModel()->setCurrentIndex(model()->index(row, 0, rootIndex()),
                                    QItemSelectionModel::ClearAndSelect);
}

QString FavoritesList::RowText(int row) const {
  return model() != nullptr ? model()->index(row, 0, rootIndex()).data().toString() : QString();
}

void FavoritesList::keyPressEvent(QKeyEvent* event) {
  // Space too, as on any push button, so the keyboard alone can start and stop a station.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)) {
    event->accept();
    Q_EMIT EnterPressed();
    return;
  }
  QListView::keyPressEvent(event);
}

void FavoritesList::selectionChanged(const QItemSelection& selected,
                                     const QItemSelection& deselected) {
  // The base class goes first, so that the view has handled the change before listeners react.
  QListView::selectionChanged(selected, deselected);
  Q_EMIT SelectionMoved();
}

}  // namespace kestrune
