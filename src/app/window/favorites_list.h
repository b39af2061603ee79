#pragma once

#include <QListWidget>

namespace kestrune {

// The favorites list: fixed-height owner-drawn items, no frame and no scroll bars (the arrow
// buttons scroll it). Enter, Return and Space press the play button instead of reaching the list.
// UI thread only.
class FavoritesList final : public QListWidget {
  Q_OBJECT
 public:
  explicit FavoritesList(QWidget* parent);

  // The selected row, or none.
  int SelectedRow() const;

 Q_SIGNALS:
  void EnterPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kestrune
