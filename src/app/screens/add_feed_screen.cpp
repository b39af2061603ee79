/*
 * Takes a feed's address from one field and appends it to the settings' feed list. Enter in the
 * field runs the same command as the menu's "Add", which leads to Add. A refused address shows a
 * box and leaves the screen open with its text intact; an accepted one is stored and closes the
 * screen.
 */
#include "app/screens/add_feed_screen.h"

#include <algorithm>

#include "app/kit/screen_ids.h"
#include "app/screens/podcast_ids.h"
#include "directory/web_address.h"

namespace kestrune {
namespace {

using namespace podcast_screen;

constexpr MenuEntry kMenu[] = {
    {kAdd, kAddItem},
    {0, ""},
    {command::kBack, text::kBack},
};

}  // namespace

AddFeedScreen::AddFeedScreen(const ScreenContext& context, QWidget& owner, AppSettings& settings)
    : ScreenDialog(context, owner, kAddTitle, kMenu), settings_(settings) {
  help_ = new QLabel(QString::fromUtf8(kAddHelpText), this);
  SetControlId(*help_, kAddHelp);
  help_->setAccessibleName(help_->text());
  address_label_ = new QLabel(QString::fromUtf8(kAddressLabel), this);
  address_label_->setAccessibleName(address_label_->text());
  address_ = new QLineEdit(this);
  SetControlId(*address_, kAddressField);
  address_->setAccessibleName(QStringLiteral("Feed URL"));
  address_label_->setBuddy(address_);
  address_->clear();
  connect(address_, &QLineEdit::returnPressed, this, [this] { RunCommand(kAdd); });
  LayOut();
  address_->setFocus();
}

void AddFeedScreen::LayOut() {
  help_->setGeometry(FromDialogUnits(7, 7, 152, 10));
  address_label_->setGeometry(FromDialogUnits(7, 21, 16, 8));
  const QRect field = FromDialogUnits(28, 19, 131, 14);
  // The label keeps its own line's height even where dialog units would cut its letters.
  address_label_->resize(std::max(address_label_->width(), address_label_->sizeHint().width()),
                         std::max(address_label_->height(), address_label_->sizeHint().height()));
  // right() is the label's last pixel column, so a label at x = 10 and 30 wide ends at 39 and
  // pushes the field to 43 at least. A narrow label leaves the field at its dialog-unit place.
  address_->setGeometry(std::max(field.x(), address_label_->geometry().right() + 4), field.y(),
                        field.width(), std::max(field.height(), address_->sizeHint().height()));
  help_->resize(help_->width(), std::max(help_->height(), help_->sizeHint().height()));
  StretchToClientWidth(*help_);
  StretchToClientWidth(*address_);
}

void AddFeedScreen::OnCommand(int id) {
  if (id == kAdd) {
    Add();
  }
}

void AddFeedScreen::Add() {
  if (address_->text().isEmpty()) {
    Show(NoAddressBox());
    return;
  }
  const std::string address = address_->text().trimmed().toStdString();
  // A field holding only blanks passes the first test and becomes empty by trimming, so it gets
  // the same box as an empty one.
  if (address.empty()) {
    Show(NoAddressBox());
    return;
  }
  if (!IsValidAddress(address) || !NamesAHost(address)) {
    Show(InvalidAddressBox());
    return;
  }
  // The address serves as both name and address, in its trimmed form.
  settings_.AddFeed(address, address);
  Back();
}

}  // namespace kestrune
