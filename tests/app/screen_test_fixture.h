#pragma once

// What the screen tests share: a test's own settings and services, the window its screens open
// over (a stand-in titled as the main window, or the main window itself), the checks every
// screen gets (accessible parts, layout) and where the screenshots go.

#include <QAccessible>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kestrune_app.h"
#include "app/kit/screen_dialog.h"
#include "app_test_support.h"

namespace kestrune {

// Favorites as (name, address) pairs.
using Favorites = std::vector<std::pair<std::string, std::string>>;

// A test's own settings file and the services over it.
struct ServicesSetup {
  QTemporaryDir dir;
  std::unique_ptr<AppServices> services;
};

// Writes `favorites` into `setup`'s settings file (none leaves it unwritten: a first start) and
// starts services over it on `directory` (host:port) for the platform `kind`.
inline void StartServices(ServicesSetup& setup, const std::optional<Favorites>& favorites,
                          const std::string& directory, PlatformKind kind = PlatformKind::kPocketPc,
                          HttpTimeouts timeouts = ShortTimeouts()) {
  if (favorites) {
    WriteSettings(SettingsIn(setup.dir), *favorites);
  }
  setup.services = std::make_unique<AppServices>(SettingsIn(setup.dir), directory, timeouts);
  setup.services->set_platform_kind(kind);
}

// Makes `widget` stand in for the main window a screen opens over: titled as it, of `size`.
inline void MakeStandIn(QWidget& widget, QSize size) {
  widget.setWindowTitle(QStringLiteral("Kestrune"));
  widget.resize(size);
}

// What a screen opened over `main_window` is given, for the fonts of its size.
inline ScreenContext ContextOver(QWidget& main_window, PlatformKind kind, Prompter& prompter) {
  return ScreenContext{main_window, kind, prompter, main_window.size()};
}

// Services, and a stand-in for the main window the screens open over.
struct StandInSetup : ServicesSetup {
  QWidget main_window;

  ScreenContext Context(Prompter& prompter) {
    return ContextOver(main_window, services->platform_kind(), prompter);
  }
};

inline std::unique_ptr<StandInSetup> OpenStandIn(const Favorites& favorites,
                                                 const std::string& directory, QSize size,
                                                 PlatformKind kind) {
  auto setup = std::make_unique<StandInSetup>();
  StartServices(*setup, favorites, directory, kind);
  MakeStandIn(setup->main_window, size);
  return setup;
}

// Services, and the main window's app over them.
struct WindowSetup : ServicesSetup {
  std::unique_ptr<KestruneApp> app;
  MainWindow* window = nullptr;  // the app's
};

// The main window on the touch-screen kind with its client area of `size`, shown; its start-up
// refresh may still run.
inline std::unique_ptr<WindowSetup> OpenWindow(const std::optional<Favorites>& favorites,
                                               const std::string& directory, Prompter& prompter,
                                               QSize size = QSize(240, 320),
                                               HttpTimeouts timeouts = ShortTimeouts()) {
  auto setup = std::make_unique<WindowSetup>();
  StartServices(*setup, favorites, directory, PlatformKind::kPocketPc, timeouts);
  setup->app =
      std::make_unique<KestruneApp>(*setup->services, prompter, size, GstGraphThread(), nullptr);
  setup->window = &setup->app->window();
  setup->window->ResizeClient(size);
  setup->window->show();
  return setup;
}

// Closes the main window as its Close command does and waits until its app has shut down.
inline void CloseWindow(KestruneApp& app) {
  app.window().RunCommand(command::kClose);
  QTRY_VERIFY(app.shut_down());
}

// Checks that `object` is read to a screen reader as a `role` with a name.
inline void CheckNamedRole(QObject* object, QAccessible::Role role) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  QVERIFY(accessible != nullptr);
  QCOMPARE(accessible->role(), role);
  QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), object->metaObject()->className());
}

// Checks the parts every screen has: itself, its soft-key bar, the bar's button and the menu.
inline void CheckScreenParts(ScreenDialog& screen) {
  CheckNamedRole(&screen, QAccessible::Dialog);
  CheckNamedRole(&screen.soft_key_bar(), QAccessible::ToolBar);
  CheckNamedRole(&screen.soft_key_bar().button(), QAccessible::ButtonMenu);
  CheckNamedRole(&screen.menu(), QAccessible::PopupMenu);
}

// The sizes screenshots are taken at, as the test's data: the smallest screen and a landscape one.
inline void AddScreenshotSizes() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("240x320") << QSize(240, 320);
  QTest::newRow("640x480") << QSize(640, 480);
}

// Where the screenshots of `size` go: "FOLDER/NAMEWxH-" and the screen's own name.
inline QString ScreenshotPrefix(const QString& folder, const char* name, QSize size) {
  return QStringLiteral("%1/%2%3x%4-")
      .arg(folder, QLatin1String(name))
      .arg(size.width())
      .arg(size.height());
}

// The file KESTRUNE_SCREENSHOTS would hold the screenshot `name` in, or empty when it names no
// folder.
inline QString ScreenshotFile(const char* name) {
  const QString folder = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    return {};
  }
  return folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
}

// Checks that what `screen` shows holds together (LayoutFault) and saves it as `file` when one
// is named.
inline void CheckAndSave(QWidget& screen, const QString& file) {
  const QString fault = LayoutFault(screen, ClientAreaOf(screen));
  QVERIFY2(fault.isEmpty(), qPrintable(file + QStringLiteral(": ") + fault));
  if (!file.isEmpty()) {
    QVERIFY(screen.grab().save(file));
  }
}

// Shows `screen`, waits until it is on the screen, then checks it and saves it as `prefix` +
// `name` + ".png" (CheckAndSave).
inline void SaveScreenshot(QWidget& screen, const QString& prefix, const char* name) {
  screen.show();
  QVERIFY(QTest::qWaitForWindowExposed(&screen));
  CheckAndSave(screen, prefix + QLatin1String(name) + QStringLiteral(".png"));
}

}  // namespace kestrune
