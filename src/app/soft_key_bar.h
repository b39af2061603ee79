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

// The bar along the bottom of the main window and of every screen: one button that opens the
// window's menu. F10 or Alt+F opens the menu from the keyboard with its first usable item
// current, so the arrows and Enter choose a command. The button shows pressed while it is held
// and while its menu is open, however the menu was opened. UI thread only.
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

 private:
  QToolButton* button_ = nullptr;  // owned by this
  QMenu* menu_ = nullptr;          // owned by the button
  std::function<void()> prepare_;
  std::function<void(int)> run_;
};

}  // namespace kestrune
