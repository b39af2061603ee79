#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kestrune_app.h"
#include "app/kit/soft_key_bar.h"
#include "app/screens/station_radio_button.h"
#include "app/services/app_services.h"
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

// Why `widget`'s text does not fit its place, or empty. Labels and buttons only: a line edit
// scrolls its text, and owner-drawn widgets are checked by their own tests.
inline QString CutText(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) {
      return {};
    }
    const QSize need =
        label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
    if (need.width() > label->width() || need.height() > label->height()) {
      return QStringLiteral("label \"%1\" needs %2x%3, has %4x%5")
          .arg(label->text().left(40))
          .arg(need.width())
          .arg(need.height())
          .arg(label->width())
          .arg(label->height());
    }
    return {};
  }
  if (const auto* station = dynamic_cast<const StationRadioButton*>(&widget)) {
    if (station->WrappedHeight(station->width()) > station->height()) {
      return QStringLiteral("station \"%1\" cut").arg(station->text().left(40));
    }
    return {};
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
    if (!button->text().isEmpty() && button->minimumSizeHint().width() > button->width()) {
      return QStringLiteral("button \"%1\" needs %2, has %3")
          .arg(button->text())
          .arg(button->minimumSizeHint().width())
          .arg(button->width());
    }
  }
  return {};
}

// What a screen shows holds together: every visible control lies inside its parent (the
// window's own controls inside the client area, the soft-key bar below it), no two visible
// controls side by side overlap, and no label's or button's text is cut. Scrolled content may
// be larger than its viewport. Returns the first fault found, or empty. `all` false checks only
// that every control is inside its place (the main window's fixed layout raises the arrows over
// the list, lets its lines share a pixel row, and lays the song line out in whole lines of the
// font's height where Qt spaces them a pixel wider).
inline QString LayoutFault(const QWidget& parent, QRect area, bool all = true) {
  std::vector<const QWidget*> shown;
  for (const QObject* object : parent.children()) {
    const auto* child = qobject_cast<const QWidget*>(object);
    if (child == nullptr || child->isWindow() || child->isHidden()) {
      continue;
    }
    shown.push_back(child);
    const auto* scroll = qobject_cast<const QAbstractScrollArea*>(&parent);
    const bool scrolled_content =
        scroll == nullptr && parent.parentWidget() != nullptr &&
        qobject_cast<const QAbstractScrollArea*>(parent.parentWidget()) != nullptr;
    const bool bar = qobject_cast<const SoftKeyBar*>(child) != nullptr;
    if (!scrolled_content && !bar && !area.contains(child->geometry())) {
      return QStringLiteral("%1 \"%2\" at (%3,%4 %5x%6) is outside (%7,%8 %9x%10)")
          .arg(QLatin1String(child->metaObject()->className()))
          .arg(child->accessibleName())
          .arg(child->x())
          .arg(child->y())
          .arg(child->width())
          .arg(child->height())
          .arg(area.x())
          .arg(area.y())
          .arg(area.width())
          .arg(area.height());
    }
    if (const QString cut = all ? CutText(*child) : QString(); !cut.isEmpty()) {
      return cut;
    }
    if (const QString inner = LayoutFault(*child, child->rect(), all); !inner.isEmpty()) {
      return inner;
    }
  }
  for (std::size_t i = 0; all && i < shown.size(); ++i) {
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      if (shown[i]->geometry().intersects(shown[j]->geometry())) {
        return QStringLiteral("%1 \"%2\" and %3 \"%4\" overlap")
            .arg(QLatin1String(shown[i]->metaObject()->className()))
            .arg(shown[i]->accessibleName())
            .arg(QLatin1String(shown[j]->metaObject()->className()))
            .arg(shown[j]->accessibleName());
      }
    }
  }
  return {};
}

// The area above a window's soft-key bar (all of it when it has none).
inline QRect ClientAreaOf(const QWidget& window) {
  const auto* bar = window.findChild<const SoftKeyBar*>(QString(), Qt::FindDirectChildrenOnly);
  return bar != nullptr ? QRect(0, 0, window.width(), bar->y()) : window.rect();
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
