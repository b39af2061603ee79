#pragma once

#include <QRadioButton>
#include <QString>

#include <functional>

namespace kestrune {

// A radio button whose text wraps over as many lines as it needs, broken the way the line count
// helper breaks it, so the height a screen gives it (WrappedHeight) is the height it paints.
// The whole button takes clicks. UI thread only.
class StationRadioButton final : public QRadioButton {
 public:
  StationRadioButton(const QString& text, QWidget* parent);

  // The height for `width`: the text's lines at the width left beside the indicator, each line
  // two pixels higher than the text.
  int WrappedHeight(int width) const;

  // Up and Down (Left and Right too) call `step` with -1 or +1 instead of Qt's search for the
  // nearest button in pixels, which loses its way in a column taller than 32,767 pixels.
  void SetStepper(std::function<void(int step)> step) { step_ = std::move(step); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  std::function<void(int step)> step_;

  // Where the text starts: after the indicator and its spacing.
  int TextIndent() const;
};

}  // namespace kestrune
