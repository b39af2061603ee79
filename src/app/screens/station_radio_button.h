#pragma once

#include <QRadioButton>
#include <QString>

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

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  // Where the text starts: after the indicator and its spacing.
  int TextIndent() const;
};

}  // namespace kestrune
