#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <vector>

namespace kestrune {

// The labelled, read-only value fields of the station properties and the view-and-test screen,
// in one column: each label beside its field when the width leaves the field room, else above
// it. Every value field ends as far before the right edge as every screen's stretched fields do.
// The fields can be focused and read by a screen reader (named after their label), and their text
// can be selected and copied. UI thread only.
class StationFieldRows {
 public:
  // The controls are made as children of `content`.
  explicit StationFieldRows(QWidget& content) : content_(content) {}

  // A value field with resource id `id` under `label` (a field with an empty label stands
  // alone and is named `accessible_name`).
  QLineEdit& AddField(int id, const QString& label, const QString& accessible_name = {});
  // A text of its own with resource id `id`.
  QLabel& AddNote(int id, const QString& text);

  // Places every shown row for `width`; returns the bottom of the lowest one.
  int LayOut(int width) const;

 private:
  struct Row {
    QLabel* label = nullptr;   // none for a field alone or a note; owned by the content
    QWidget* value = nullptr;  // the field or the note; owned by the content
  };

  QWidget& content_;
  std::vector<Row> rows_;
};

}  // namespace kestrune
