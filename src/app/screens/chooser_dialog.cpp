/*
 * Asks a modal three-way question and hands the answer back as the result of exec(). The
 * constructor builds the label and the buttons, and a click on a button calls done() with that
 * button's own code, which closes the dialog. Escape leaves through QDialog's reject(), whose
 * result is 0.
 */
#include "app/screens/chooser_dialog.h"

#include <QVBoxLayout>

#include "app/kit/screen_dialog.h"
#include "app/screens/station_screen_ids.h"

namespace kestrune {
namespace {

using namespace station_screen;

constexpr int kSizeInDialogUnits = 90;

QPushButton* MakeButton(const char* text, int id, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);  // owned by parent
  ScreenDialog::SetControlId(*button, id);
  button->setAccessibleName(button->text());
  return button;
}

}  // namespace

ChooserDialog::ChooserDialog(QWidget& owner) : QDialog(&owner) {
  setModal(true);
  const QString text = QString::fromUtf8(kChooserText);
  setAccessibleName(text);  // the dialog has no caption; its question names it
  question_ = new QLabel(text, this);
  question_->setWordWrap(true);
  question_->setAlignment(Qt::AlignCenter);
  add_ = MakeButton(kAddItText, kAddItButton, this);
  test_play_ = MakeButton(kTestPlayText, kTestPlayButton, this);
  cancel_ = MakeButton(kCancelText, kCancelButton, this);
  // Enter picks this button unless the focus has moved to another one, since push buttons in a
  // dialog are auto-default.
  add_->setDefault(true);
  question_->setBuddy(add_);

  auto* column = new QVBoxLayout(this);  // owned by this
  column->addWidget(question_);
  column->addWidget(add_);
  column->addWidget(test_play_);
  column->addWidget(cancel_);

  // In the dialog units the screens are laid out in.
  setMinimumSize(
      ScreenDialog::FromDialogUnits(font(), 0, 0, kSizeInDialogUnits, kSizeInDialogUnits).size());

  // done() hides the dialog and makes exec() return the code, so the three codes must stay
  // distinct for the caller to tell the answers apart.
  connect(add_, &QPushButton::clicked, this, [this] { done(kChoseAdd); });
  connect(test_play_, &QPushButton::clicked, this, [this] { done(kChoseTestPlay); });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(kChoseCancel); });
}

QPushButton* ChooserDialog::Button(int id) const {
  switch (id) {
    case kAddItButton:
      return add_;
    case kTestPlayButton:
      return test_play_;
    case kCancelButton:
      return cancel_;
    default:
      return nullptr;
  }
}

}  // namespace kestrune
