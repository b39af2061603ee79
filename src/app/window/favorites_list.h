#pragma once

#include <QListView>
#include <QString>

namespace kestrune {

// The favorites list: a view on the favorites' model with fixed-height owner-drawn items, no
// frame and no scroll bars (the arrow buttons scroll it). Enter, Return and Space press the play
// button instead of reaching the list. UI thread only.
class FavoritesList final : public QListView {
  Q_OBJECT
 public:
  explicit FavoritesList(QWidget* parent);

  int count() const;
  // The selected row, or none.
  int SelectedRow() const;
  int currentRow() const { return currentIndex().row(); }
  // Makes `row` the current and only selected row; -1 clears the selection.
  void setCurrentRow(int row);
  // The text the row shows (and that assistive technologies read).
  QString RowText(int row) const;

 Q_SIGNALS:
  void EnterPressed();
  // The user (or setCurrentRow) moved the selection.
  void SelectionMoved();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
};

}  // namespace kestrune
