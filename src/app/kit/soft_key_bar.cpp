#include "app/kit/soft_key_bar.h"

#include "app/kit/colours.h"
#include "app/kit/font_heights.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <utility>

namespace kestrune {
namespace {

constexpr int kBarColour = 0x202020;

// Qt's styles draw an auto-raised button's pressed panel in the button colour, which here is the
// bar's own colour, so the press would not show; the sheet fills the pressed button with the
// window's green instead.
QString ButtonStyleSheet() {
  return QStringLiteral(
             "QToolButton { color: white; background: transparent; border: none;"
             " padding: 1px 6px; }"
             "QToolButton:pressed { background: %1; }"
             "QToolButton::menu-indicator { image: none; width: 0px; }")
      .arg(QColor(kGreen).name());
}

class SoftKeyButtonAccessible final : public QAccessibleWidget {
 public:
  explicit SoftKeyButtonAccessible(SoftKeyButton* button)
      : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.hasPopup = true;
    state.pressed = Button()->isDown();
    return state;
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (Button()->isEnabled() && (action == showMenuAction() || action == pressAction())) {
      Button()->OpenMenuLater();
    }
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == showMenuAction()) {
      return {QKeySequence(Qt::Key_F10).toString()};
    }
    return {};
  }

 private:
  SoftKeyButton* Button() const { return static_cast<SoftKeyButton*>(widget()); }
};

// A plain widget would be announced as a bare pane; the bar is the window's tool bar.
QAccessibleInterface* SoftKeyBarAccessible(const QString& class_name, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) {
    return nullptr;
  }
  // Qt's accessibility cache owns the interface.
  if (class_name == QLatin1String("kestrune::SoftKeyBar")) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ToolBar);
  }
  if (class_name == QLatin1String("kestrune::SoftKeyButton")) {
    return new SoftKeyButtonAccessible(static_cast<SoftKeyButton*>(object));
  }
  return nullptr;
}

void InstallAccessibleFactoryOnce() {
  static const bool installed = [] {
    QAccessible::installFactory(&SoftKeyBarAccessible);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace

void FillMenu(QMenu& menu, std::span<const MenuEntry> entries) {
  for (const MenuEntry& entry : entries) {
    if (entry.id == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromUtf8(entry.text));
    action->setData(entry.id);
  }
}

QAction* FindCommand(const QMenu& menu, int id) {
  for (QAction* action : menu.actions()) {
    if (CommandOf(*action) == id) {
      return action;
    }
  }
  return nullptr;
}

int CommandOf(const QAction& action) {
  bool ok = false;
  const int id = action.data().toInt(&ok);
  return ok && !action.isSeparator() ? id : 0;
}

SoftKeyButton::SoftKeyButton(std::function<void()> open_menu, QWidget* parent)
    : QToolButton(parent), open_menu_(std::move(open_menu)) {}

void SoftKeyButton::OpenMenuLater() {
  QMetaObject::invokeMethod(
      this, [this] { open_menu_(); }, Qt::QueuedConnection);
}

SoftKeyBar::SoftKeyBar(const QString& label, int font_height, QWidget* parent) : QWidget(parent) {
  InstallAccessibleFactoryOnce();
  setAccessibleName(QStringLiteral("Soft keys"));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(kBarColour));
  colours.setColor(QPalette::ButtonText, Qt::white);
  colours.setColor(QPalette::Button, QColor(kBarColour));
  setPalette(colours);

  auto* row = new QHBoxLayout(this);  // owned by this
  row->setContentsMargins(4, 2, 4, 2);
  button_ = new SoftKeyButton([this] { OpenMenu(); }, this);
  button_->setText(label);
  button_->setAccessibleName(label);
  button_->setAccessibleDescription(QStringLiteral("Opens the menu (F10)"));
  button_->setAutoRaise(true);
  button_->setFont(MakePixelFont(font_height, true));
  button_->setStyleSheet(ButtonStyleSheet());
  button_->setPopupMode(QToolButton::InstantPopup);
  button_->setFocusPolicy(Qt::NoFocus);  // the keys below reach the menu from anywhere
  menu_ = new QMenu(button_);
  menu_->setAccessibleName(label);
  button_->setMenu(menu_);
  row->addWidget(button_);
  row->addStretch();

  connect(menu_, &QMenu::aboutToShow, this, [this] {
    // The keys open the menu without pressing the button; it looks pressed all the same.
    button_->setDown(true);
    if (prepare_) {
      prepare_();
    }
  });
  connect(menu_, &QMenu::aboutToHide, button_, [this] { button_->setDown(false); });
  menu_->installEventFilter(this);
  connect(menu_, &QMenu::triggered, this, [this](QAction* action) {
    // Queued: a command may open a screen, which runs until it closes.
    QMetaObject::invokeMethod(
        this,
        [this, id = CommandOf(*action)] {
          if (run_) {
            run_(id);
          }
        },
        Qt::QueuedConnection);
  });
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_F10), QKeySequence(Qt::ALT | Qt::Key_F)}) {
    auto* shortcut = new QShortcut(keys, this);  // owned by this
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { OpenMenu(); });
  }
}

bool SoftKeyBar::eventFilter(QObject* watched, QEvent* event) {
  // Without a window manager a popup's activation can arrive after the popup has closed (and
  // after a command it ran closed this window), leaving the keys with a hidden window: the
  // window the bar serves, else the screen now on top, takes them back.
  if (watched == menu_ && event->type() == QEvent::WindowActivate && !menu_->isVisible()) {
    QWidget* target = window()->isVisible() ? window() : QApplication::activeModalWidget();
    if (target != nullptr) {
      target->activateWindow();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SoftKeyBar::SetHandlers(std::function<void()> prepare, std::function<void(int id)> run) {
  prepare_ = std::move(prepare);
  run_ = std::move(run);
}

void SoftKeyBar::OpenMenu() {
  if (menu_->isVisible()) {
    return;
  }
  menu_->popup(button_->mapToGlobal(QPoint(0, 0)));  // prepares the items on its way
  // Above the bar, as a soft-key menu rises from it.
  const QPoint above = button_->mapToGlobal(QPoint(0, -menu_->height()));
  const QScreen* screen = button_->screen();
  const int top = screen != nullptr ? screen->availableGeometry().top() : 0;
  menu_->move(above.x(), std::max(above.y(), top));
  for (QAction* action : menu_->actions()) {
    if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
      menu_->setActiveAction(action);
      break;
    }
  }
}

}  // namespace kestrune
