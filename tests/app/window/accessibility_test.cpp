// What a screen reader hears of the main window: run on a real X display (Xvfb) with the
// accessibility bus of a private session bus, where Qt's AT-SPI bridge is active and events are
// raised at all (on the offscreen platform Qt raises none).

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

#include <vector>

#include "app/window/main_window.h"
#include "rerun_inside.h"
#include "screen_test_fixture.h"
#include "scripted_prompter.h"

namespace kestrune {
namespace {

// Set for the run inside xvfb-run and dbus-run-session.
constexpr char kSessionMark[] = "KESTRUNE_ACCESSIBILITY_SESSION";

struct RaisedEvent {
  QObject* object = nullptr;
  QAccessible::Event type = QAccessible::InvalidEvent;
  QString text;  // the new text of a text update
};

std::vector<RaisedEvent>& Raised() {
  static std::vector<RaisedEvent> events;
  return events;
}

void Record(QAccessibleEvent* event) {
  RaisedEvent raised{event->object(), event->type(), {}};
  if (event->type() == QAccessible::TextUpdated) {
    raised.text = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
  }
  Raised().push_back(raised);
}

bool Announced(QObject* line, const QString& text) {
  for (const RaisedEvent& event : Raised()) {
    if (event.object == line && event.type == QAccessible::TextUpdated && event.text == text) {
      return true;
    }
  }
  return false;
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    if (!qEnvironmentVariableIsSet(kSessionMark)) {
      QSKIP("xvfb-run or dbus-run-session is missing (packages xvfb, dbus)");
    }
    // Started on demand like a desktop session does; the bridge sees it appear.
    const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (address.type() != QDBusMessage::ReplyMessage) {
      QSKIP("no accessibility bus (package at-spi2-core)");
    }
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    QAccessible::installUpdateHandler(&Record);
  }

  // The window is a frame holding a list named "Favorites"; each new status and song text is
  // raised as a text update of its line, the line reads as that text, and an unchanged text
  // raises nothing.
  void StatusAndSongChangesAreAnnounced() {
    ScriptedPrompter prompter;
    auto setup = OpenWindow(Favorites{{"Lakeside Express", "127.0.0.1:1/lakeside"}}, "127.0.0.1:1",
                            prompter);
    MainWindow& window = *setup->window;
    QCOMPARE(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(window.Control(ControlId::kFavoritesList));
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Favorites"));

    QWidget* status = window.Control(ControlId::kStatusLine);
    QWidget* song = window.Control(ControlId::kSongLine);
    Raised().clear();
    setup->app->controller().SetStatus({SessionPhase::kPlaying});
    setup->app->controller().SetSongLine("Blue Train");
    QVERIFY(Announced(status, QStringLiteral("Playing...")));
    QVERIFY(Announced(song, QStringLiteral("Blue Train")));
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(status);
    QCOMPARE(line->text(QAccessible::Name), QStringLiteral("Playing..."));
    QVERIFY(line->textInterface() != nullptr);
    QCOMPARE(line->textInterface()->text(0, line->textInterface()->characterCount()),
             QStringLiteral("Playing..."));

    Raised().clear();
    setup->app->controller().SetStatus({SessionPhase::kPlaying});
    QVERIFY(!Announced(status, QStringLiteral("Playing...")));
    CloseWindow(*setup->app);
  }
};

}  // namespace kestrune

int main(int argc, char** argv) {
  // On a display and a session bus of its own; where either is missing, the test skips. Qt's
  // bridge otherwise waits for a screen reader to say it is there.
  kestrune::RerunInside({"xvfb-run", "-a", "dbus-run-session", "--"}, kestrune::kSessionMark,
                        {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}},
                        argc, argv);
  QApplication application(argc, argv);
  kestrune::AccessibilityTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "accessibility_test.moc"
