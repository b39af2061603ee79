#include "app/screens/station_field_rows.h"

#include <QFocusEvent>

#include <algorithm>

#include "app/kit/screen_dialog.h"

namespace kestrune {
namespace {

// A read-only value that selects its text only when the user tabs to it, not when its screen
// opens with it focused.
class ValueField final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason) {
      deselect();
    }
  }
};

constexpr int kMargin = 5;
constexpr int kLabelGap = 6;             // between a label and its field
constexpr int kRowGap = 4;               // between two rows
constexpr int kMinimumFieldWidth = 150;  // narrower than this, labels go above their fields

}  // namespace

QLineEdit& StationFieldRows::AddField(int id, const QString& label,
                                      const QString& accessible_name) {
  Row row;
  auto* field = new ValueField(&content_);  // owned by the content
  field->setReadOnly(true);
  field->setFrame(false);
  ScreenDialog::SetControlId(*field, id);
  if (!label.isEmpty()) {
    row.label = new QLabel(label, &content_);  // owned by the content
    row.label->setBuddy(field);
    row.label->setAccessibleName(label);
    QString name = label;
    if (name.endsWith(QLatin1Char(':'))) {
      name.chop(1);
    }
    field->setAccessibleName(name);
  } else {
    field->setAccessibleName(accessible_name);
  }
  row.value = field;
  rows_.push_back(row);
  return *field;
}

QLabel& StationFieldRows::AddNote(int id, const QString& text) {
  auto* note = new QLabel(text, &content_);  // owned by the content
  ScreenDialog::SetControlId(*note, id);
  note->setAccessibleName(text);
  rows_.push_back(Row{nullptr, note});
  return *note;
}

int StationFieldRows::LayOut(int width) const {
  int label_width = 0;
  for (const Row& row : rows_) {
    if (row.label != nullptr) {
      label_width = std::max(label_width, row.label->sizeHint().width());
    }
  }
  const bool beside = width - kMargin - label_width - kLabelGap >= kMinimumFieldWidth;
  const int field_left = beside ? kMargin + label_width + kLabelGap : kMargin;
  int y = kMargin;
  for (const Row& row : rows_) {
    if (row.value->isHidden() && row.value->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
      continue;  // a note that does not apply leaves no gap
    }
    const int value_height = row.value->sizeHint().height();
    if (row.label == nullptr) {
      row.value->setGeometry(kMargin, y, std::max(width - kMargin - ScreenDialog::kRightGap, 0),
                             value_height);
      y += value_height + kRowGap;
      continue;
    }
    const int label_height = row.label->sizeHint().height();
    if (beside) {
      const int height = std::max(label_height, value_height);
      row.label->setGeometry(kMargin, y, label_width, height);
      row.value->setGeometry(field_left, y,
                             std::max(width - field_left - ScreenDialog::kRightGap, 0), height);
      y += height + kRowGap;
    } else {
      row.label->setGeometry(kMargin, y, std::max(width - kMargin, 0), label_height);
      y += label_height;
      row.value->setGeometry(
          field_left, y, std::max(width - field_left - ScreenDialog::kRightGap, 0), value_height);
      y += value_height + kRowGap;
    }
  }
  return y;
}

}  // namespace kestrune
