#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace kestrune {

// The small question between adding a found station and trying it first (dialog 117): "Add it"
// ends it with 1, "TestPlay" with 2, "Cancel" (or Escape) with 0. UI thread only.
class ChooserDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit ChooserDialog(QWidget& owner);

  // The button with resource id `id` (1017, 1018 or 2), or null.
  QPushButton* Button(int id) const;
  QLabel& question() const { return *question_; }

 private:
  QLabel* question_ = nullptr;        // owned by this
  QPushButton* add_ = nullptr;        // owned by this
  QPushButton* test_play_ = nullptr;  // owned by this
  QPushButton* cancel_ = nullptr;     // owned by this
};

}  // namespace kestrune
