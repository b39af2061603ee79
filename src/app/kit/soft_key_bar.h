#pragma once

#include <QMenu>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <span>

namespace kestrune {

// One item of a soft-key menu; id 0 is a separator.
struct MenuEntry {
  int id;
  const char* text;
};

// Fills `menu` with `entries`; each action carries its command id as data.
void FillMenu(QMenu& menu, std::span<const MenuEntry> entries);

// The action of command `id`, or null when the menu does not hold it.
QAction* FindCommand(const QMenu& menu, int id);

// The command id an action carries; 0 for a separator or a foreign action.
int CommandOf(const QAction& action);

// The bar's one button. Its accessibility interface opens the menu on "ShowMenu" and "Press"
// after the call has returned (Qt's own does nothing on "ShowMenu" for a menu that pops up at
// once, and "Press" would return only once the menu closes). UI thread only.
class SoftKeyButton final : public QToolButton {
  Q_OBJECT

 public:
  // `open_menu` shows the button's menu as the keys do.
  SoftKeyButton(std::function<void()> open_menu, QWidget* parent);

  // Opens the menu once control is back in the event loop.
  void OpenMenuLater();

 private:
  std::function<void()> open_menu_;
};

// The bar along the bottom of the main window and of every screen: one button that opens the
// window's menu. F10 or Alt+F opens the menu from the keyboard with its first usable item
// current, so the arrows and Enter choose a command. The button shows pressed while it is held
// and while its menu is open, however the menu was opened. A chosen command runs once the menu's
// own handling has returned, so whoever chose it (a screen reader's "press" included) gets its
// answer before a screen the command opens runs. UI thread only.
class SoftKeyBar final : public QWidget {
  Q_OBJECT

 public:
  // `label` is the button's text ("File" on the main window), drawn in a bold font whose lines
  // are `font_height` pixels high so it matches the window's own fonts; `parent` is the window it
  // serves.
  SoftKeyBar(const QString& label, int font_height, QWidget* parent);

  // `prepare` runs each time the menu is about to show; `run` gets the id of a chosen command.
  void SetHandlers(std::function<void()> prepare, std::function<void(int id)> run);

  QMenu& menu() const { return *menu_; }
  QToolButton& button() const { return *button_; }

  // Shows the menu just above the bar, as the keys do.
  void OpenMenu();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SoftKeyButton* button_ = nullptr;  // owned by this
  QMenu* menu_ = nullptr;            // owned by the button
  std::function<void()> prepare_;
  std::function<void(int)> run_;
};

}  // namespace kestrune
