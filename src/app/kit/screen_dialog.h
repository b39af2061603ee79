#pragma once

#include <QDialog>
#include <QFont>
#include <QMenu>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <span>

#include "app/kit/platform_kind.h"
#include "app/kit/soft_key_bar.h"
#include "platform/message_box.h"

namespace kestrune {

// What every screen is opened with.
struct ScreenContext {
  QWidget& main_window;  // shows the screen's title in its own on the touch-screen kind
  PlatformKind kind;
  Prompter& prompter;
  QSize screen;  // the one the main window's fonts are sized for; the soft keys follow it
};

// The base of every screen: a modal dialog over the whole main window, titled with the screen's
// title, with a soft-key bar that holds the screen's menu. "Back" (also Escape and the window's
// close button) closes it with 0. On the touch-screen kind the main window shows the screen's
// title while it is open: the owner's title is remembered at opening and put back on the main
// window by "Back". A resize (the desktop's rotation) lays the screen out again.
//
// A screen is opened with exec(); tests may instead drive it with RunCommand(). UI thread only;
// the context's widgets and prompter must outlive the screen.
class ScreenDialog : public QDialog {
 public:
  // How far a stretched control ends before the right edge of the area it stretches across.
  static constexpr int kRightGap = 5;

  ~ScreenDialog() override;

  // Runs menu command `id`, as choosing it from the menu does.
  void RunCommand(int id);
  // What opening the menu does before it shows (greying).
  void PrepareMenu();

  SoftKeyBar& soft_key_bar() const { return *soft_key_bar_; }
  QMenu& menu() const { return soft_key_bar_->menu(); }
  // The area above the soft-key bar.
  QRect ClientRect() const;
  // The control with resource id `id`, or null.
  QWidget* Control(int id) const;
  // The title remembered at opening, until "Back" puts it back.
  const std::optional<QString>& remembered_title() const { return remembered_title_; }
  const ScreenContext& context() const { return context_; }

  // Closes the screen, and the window below takes the keys again.
  void done(int result) override;

  // Gives `control` the resource id that Control() finds it by. For the screens' parts that
  // are no screen of their own too (the field rows, the chooser).
  static void SetControlId(QWidget& control, int id);
  // A rectangle given in dialog units of `font` (a quarter of its average character width
  // across, an eighth of its height down), in pixels.
  static QRect FromDialogUnits(const QFont& font, int x, int y, int width, int height);

 protected:
  // `menu` is the screen's menu, "Back" included; `owner` the window the screen was opened from.
  ScreenDialog(const ScreenContext& context, QWidget& owner, const char* title,
               std::span<const MenuEntry> menu);

  // Every command but "Back".
  virtual void OnCommand(int id) = 0;
  virtual void OnPrepareMenu(QMenu&) {}
  // Places the controls for the current client area; runs on every resize.
  virtual void LayOut() {}

  // Puts the remembered title back and closes the screen with 0.
  void Back();
  BoxAnswer Show(const MessageBoxSpec& box) { return context_.prompter.Show(box); }

  // As the static one, in the screen's font.
  QRect FromDialogUnits(int x, int y, int width, int height) const;
  // Keeps the control's left edge, top and height; its width ends kRightGap pixels before the
  // client area's right edge.
  void StretchToClientWidth(QWidget& control) const;

  void reject() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RestoreTitle();
  void PlaceSoftKeyBar();

  const ScreenContext context_;
  SoftKeyBar* soft_key_bar_ = nullptr;  // owned by this
  std::optional<QString> remembered_title_;
};

}  // namespace kestrune
