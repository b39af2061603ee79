#pragma once

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/app_services.h"
#include "app/main_window.h"
#include "playback/gst_playback_pipeline.h"
#include "playback/playback_graph.h"
#include "scripted_prompter.h"

// Skips the test unless KESTRUNE_SCREENSHOTS names a folder, makes that folder and holds its
// name in `folder`. A macro because QSKIP and QVERIFY must return from the test function itself.
#define KESTRUNE_SCREENSHOT_FOLDER(folder)                             \
  const QString folder = qEnvironmentVariable("KESTRUNE_SCREENSHOTS"); \
  if ((folder).isEmpty()) {                                            \
    QSKIP("KESTRUNE_SCREENSHOTS names no folder");                     \
  }                                                                    \
  QVERIFY(QDir().mkpath(folder))

namespace kestrune {

inline constexpr int kWaitMs = 20000;  // a bound for what must happen, never a measured time

// Runs `act` on the screen of type `Screen` once it is the open modal screen. Call before the
// exec() that opens it; the timer polls the event loop that exec() runs.
template <typename Screen>
void WhenOpen(std::function<void(Screen&)> act) {
  auto* timer = new QTimer(qApp);  // deletes itself below
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
    if (auto* screen = dynamic_cast<Screen*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*screen);
    }
  });
  timer->start();
}

// As WhenOpen, and a dialog that `act` left open (a check failed half way) is closed, so the
// failing test ends instead of waiting.
template <typename Dialog>
void WhenOpenThenClose(std::function<void(Dialog&)> act) {
  WhenOpen<Dialog>([act = std::move(act)](Dialog& dialog) {
    const QPointer<Dialog> open(&dialog);
    act(dialog);
    if (open && open->isVisible()) {
      open->done(0);
    }
  });
}

// Shows `screen`, waits until it is on the screen and saves what it shows as `prefix` + `name`
// + ".png".
inline void SaveScreenshot(QWidget& screen, const QString& prefix, const char* name) {
  screen.show();
  QVERIFY(QTest::qWaitForWindowExposed(&screen));
  QVERIFY(screen.grab().save(prefix + QLatin1String(name) + QStringLiteral(".png")));
}

// The settings file of a test, in a folder of its own.
inline std::filesystem::path SettingsIn(const QTemporaryDir& dir) {
  return std::filesystem::path(dir.filePath(QStringLiteral("settings.xml")).toStdString());
}

inline HttpTimeouts ShortTimeouts() {
  return HttpTimeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(3000)};
}

// A settings file that holds these stations, as (name, address) pairs.
inline void WriteSettings(const std::filesystem::path& path,
                          const std::vector<std::pair<std::string, std::string>>& stations) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<kestrune><version>1.8</version><id>KS-TESTBED-0001</id><stations>";
  for (const auto& [name, url] : stations) {
    xml += "<station><name>" + name + "</name><url>" + url + "</url></station>";
  }
  xml += "</stations><feeds/></kestrune>\n";
  QFile file(QString::fromStdString(path.string()));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(xml.data(), static_cast<qint64>(xml.size()));
}

}  // namespace kestrune
