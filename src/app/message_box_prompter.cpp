#include "app/message_box_prompter.h"

#include <QApplication>
#include <QMessageBox>

namespace kestrune {
namespace {

QMessageBox::Icon IconOf(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError:
      return QMessageBox::Critical;
    case BoxIcon::kWarning:
      return QMessageBox::Warning;
    case BoxIcon::kInformation:
      return QMessageBox::Information;
    case BoxIcon::kQuestion:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::kOk:
      return QMessageBox::Ok;
    case BoxButtons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

}  // namespace

QWidget* MessageBoxPrompter::Owner() const {
  // A box belongs to the screen on top, so it shows over that screen and not behind it.
  if (QWidget* screen = QApplication::activeModalWidget()) {
    return screen;
  }
  return owner_.data();
}

BoxAnswer MessageBoxPrompter::Show(const MessageBoxSpec& box_spec) {
  QMessageBox box(IconOf(box_spec.icon), QString::fromStdString(box_spec.caption),
                  QString::fromStdString(box_spec.text), ButtonsOf(box_spec.buttons), Owner());
  box.setTextFormat(Qt::PlainText);  // station and directory texts are never markup
  switch (box.exec()) {
    case QMessageBox::Yes:
      return BoxAnswer::kYes;
    case QMessageBox::No:
      return BoxAnswer::kNo;
    case QMessageBox::Cancel:
      return BoxAnswer::kCancel;
    default:
      // Closing an OK/Cancel or Yes/No box without a button counts as its negative answer.
      if (box_spec.buttons == BoxButtons::kOkCancel) {
        return box.clickedButton() == nullptr ? BoxAnswer::kCancel : BoxAnswer::kOk;
      }
      if (box_spec.buttons == BoxButtons::kYesNo) {
        return BoxAnswer::kNo;
      }
      return BoxAnswer::kOk;
  }
}

}  // namespace kestrune
