#pragma once

#include <QAbstractButton>

namespace kestrune {

// The round start/stop button: a pink disc on green with a gold triangle, or a gold square
// while a station plays. The geometry is PlayTriangle()/StopSquare(). UI thread only.
class PlayButton final : public QAbstractButton {
 public:
  explicit PlayButton(QWidget* parent);

  void SetRunning(bool running);
  bool running() const { return running_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool running_ = false;
};

}  // namespace kestrune
