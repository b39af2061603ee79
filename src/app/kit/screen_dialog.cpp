/*
 * Builds the modal dialog that concrete screens derive from and routes its commands. The soft-key
 * bar's handlers lead into PrepareMenu and RunCommand, which pass on to the derived class's hooks,
 * while "Back" is dealt with here. Escape and the close button enter through reject and join the
 * same path. Sizes flow from resizeEvent, which places the bar and then has the derived class lay
 * out its controls.
 */
#include "app/kit/screen_dialog.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QVariant>

#include <algorithm>

#include "app/kit/font_heights.h"
#include "app/kit/screen_ids.h"

namespace kestrune {
namespace {

constexpr char kControlIdProperty[] = "controlId";

}  // namespace

ScreenDialog::ScreenDialog(const ScreenContext& context, QWidget& owner, const char* title,
                           std::span<const MenuEntry> menu)
    : QDialog(&owner), context_(context) {
  const QString caption = QString::fromUtf8(title);
  setWindowTitle(caption);
  setAccessibleName(caption);
  setModal(true);
  setAutoFillBackground(true);
  setSizeGripEnabled(false);
  // The shorter side decides, so a rotation keeps the font heights: 240 by 320 and 320 by 240 both
  // ask for 240.
  const FontHeights heights =
      FontHeightsFor(std::min(context_.screen.width(), context_.screen.height()));
  soft_key_bar_ = new SoftKeyBar(QString::fromUtf8(text::kScreenMenu), heights.soft_key, this);
  FillMenu(soft_key_bar_->menu(), menu);
  soft_key_bar_->SetHandlers([this] { PrepareMenu(); }, [this](int id) { RunCommand(id); });
  // Full screen: the screen covers the main window.
  setGeometry(context_.main_window.geometry());
  // Placed by hand because Qt holds back a hidden widget's resize event until it is shown. LayOut
  // has to wait for that event, as the derived part does not exist yet.
  PlaceSoftKeyBar();
  if (context_.kind == PlatformKind::kPocketPc) {
    // Taken from the owner, which may itself be a screen with its own title. On other kinds this
    // stays empty, which makes RestoreTitle do nothing.
    remembered_title_ = owner.windowTitle();
    context_.main_window.setWindowTitle(caption);
  }
}

ScreenDialog::~ScreenDialog() {
  RestoreTitle();  // a screen that goes without "Back" leaves no stale title behind
}

void ScreenDialog::RunCommand(int id) {
  if (id == command::kBack) {
    Back();
  } else if (id != 0) {
    // Id 0 never gets here: CommandOf gives it for separators and foreign actions.
    OnCommand(id);
  }
}

void ScreenDialog::PrepareMenu() {
  OnPrepareMenu(soft_key_bar_->menu());
}

QRect ScreenDialog::ClientRect() const {
  // Uses the same size hint as PlaceSoftKeyBar, so the area and the bar meet without a gap or
  // overlap.
  return QRect(0, 0, width(), std::max(height() - soft_key_bar_->sizeHint().height(), 0));
}

QWidget* ScreenDialog::Control(int id) const {
  // The search is recursive, so controls nested in other widgets are found too. A child without
  // the property reads as 0, so 0 cannot serve as a control id.
  for (QWidget* child : findChildren<QWidget*>()) {
    if (child->property(kControlIdProperty).toInt() == id) {
      return child;
    }
  }
  return nullptr;
}

void ScreenDialog::Back() {
  RestoreTitle();
  done(0);
}

void ScreenDialog::RestoreTitle() {
  if (remembered_title_) {
    context_.main_window.setWindowTitle(*remembered_title_);
    remembered_title_.reset();
  }
}

QRect ScreenDialog::FromDialogUnits(int x, int y, int width, int height) const {
  return FromDialogUnits(font(), x, y, width, height);
}

QRect ScreenDialog::FromDialogUnits(const QFont& font, int x, int y, int width, int height) {
  const QFontMetrics metrics(font);
  static const QString kAlphabet =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The 52 letters' width over 26 is twice the average; adding 1 before halving rounds it to the
  // nearest pixel. A width of 364 gives 14, then 7, and 10 units across become 10 * 7 / 4 = 17
  // pixels.
  const int base_x = (metrics.horizontalAdvance(kAlphabet) / 26 + 1) / 2;
  const int base_y = metrics.height();
  return QRect(x * base_x / 4, y * base_y / 8, width * base_x / 4, height * base_y / 8);
}

void ScreenDialog::StretchToClientWidth(QWidget& control) const {
  const QRect place = control.geometry();
  // In a client area 240 wide, a control at x 10 becomes 240 - 10 - 5 = 225 wide.
  control.setGeometry(place.x(), place.y(),
                      std::max(ClientRect().width() - place.x() - kRightGap, 0), place.height());
}

void ScreenDialog::SetControlId(QWidget& control, int id) {
  control.setProperty(kControlIdProperty, id);
}

void ScreenDialog::done(int result) {
  QDialog::done(result);
  // Without a window manager nothing hands the keys back when two windows close in a row (a
  // screen and the one below it, a box and its screen); the window below takes them.
  if (QWidget* below = parentWidget(); below != nullptr && below->window()->isVisible()) {
    below->window()->activateWindow();
  }
}

void ScreenDialog::reject() {
  RunCommand(command::kBack);  // Escape and the close button are "Back"
}

void ScreenDialog::PlaceSoftKeyBar() {
  const int bar_height = soft_key_bar_->sizeHint().height();
  soft_key_bar_->setGeometry(0, height() - bar_height, width(), bar_height);
}

void ScreenDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceSoftKeyBar();
  LayOut();
}

}  // namespace kestrune
