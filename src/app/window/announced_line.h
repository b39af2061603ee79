#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace kestrune {

// A line of the main window (status, song, message) whose changes a screen reader speaks: it is
// read as text it can walk, named by that text, and each new text is raised as a text update.
// UI thread only.
class AnnouncedLine final : public QLabel {
  Q_OBJECT

 public:
  explicit AnnouncedLine(QWidget* parent);

  // Shows `text` and, when it differs from what was shown, tells assistive technologies; a label
  // alone only renames itself, which a screen reader does not read out unless it has the focus.
  void Announce(const QString& text);
};

}  // namespace kestrune
