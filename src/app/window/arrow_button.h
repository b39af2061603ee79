#pragma once

#include <QAbstractButton>

namespace kestrune {

// A scroll arrow beside the favorites list: a gold triangle on green, pointing up or down.
// It never takes the focus, so the list keeps it. UI thread only.
class ArrowButton final : public QAbstractButton {
 public:
  ArrowButton(bool up, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const bool up_;
};

}  // namespace kestrune
