// The main window playing against the test bed through the real stream session and GStreamer
// pipeline (into a fake sink): the status and song lines, the failures, stopping by double-click,
// "Close" while playing, and screenshots of the window idle and playing at three sizes.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/player/sleep_inhibitor.h"
#include "app/window/favorites_list.h"
#include "app/window/play_button.h"
#include "app_test_support.h"
#include "model/settings_store.h"
#include "test_bed.h"
#include "test_bed_support.h"

namespace kestrune {

class CountingInhibit final : public InhibitBackend {
 public:
  explicit CountingInhibit(int& held) : held_(held) {}
  void Acquire() override { ++held_; }
  void Release() override { --held_; }

 private:
  int& held_;
};

class PlayTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void PlaysShowsTitlesAndStopsOnDoubleClick();
  void FailuresAreShownTheirWay();
  void CloseWhilePlayingWaitsThenSaves();
  void DroppedStreamReconnectsAndPlaysOn();
  void ScreenReaderPlaysFromTheWindow();
  void KeyboardStaysOnTheFavoritesThroughTheStartUpRefresh();
  void Screenshots_data();
  void Screenshots();

 private:
  // The window goes first, so the lines it still sets while closing find the records alive.
  struct Run {
    QTemporaryDir dir;
    std::vector<QString> statuses;
    std::vector<QString> songs;
    std::vector<QString> messages;
    std::vector<QString> events;  // every line change, in order, as "line:text"
    int inhibit_held = 0;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<KestruneApp> app;
    MainWindow* window = nullptr;  // the app's
  };
  // With `dropping`, a fifth station that drops its stream every 5 s; with `community`, the
  // community directory's stand-in instead of the directory service.
  std::unique_ptr<Run> Open(QSize screen, bool dropping = false, bool community = false);
  static bool PlayingReached(const Run& run);

  std::unique_ptr<testbed::TestBed> bed_;
  ScriptedPrompter prompter_;
};

void PlayTest::initTestCase() {
  StartPlayingTestBed(bed_);
}

void PlayTest::cleanupTestCase() {
  bed_.reset();
}

std::unique_ptr<PlayTest::Run> PlayTest::Open(QSize screen, bool dropping, bool community) {
  auto run = std::make_unique<Run>();
  std::vector<std::pair<std::string, std::string>> stations = {
      {"Texas Country", bed_->Url("/texas-country")},
      {"Closing station", bed_->Url("/quirk/close-after")},
      {"Service unavailable", bed_->Url("/quirk/401")},
      {"Chicago Fusion Radio", bed_->Url("/chicago-fusion")}};
  if (dropping) {
    stations.emplace_back("Dropping station", bed_->Url("/quirk/drop-every-5s"));
  }
  WriteSettings(SettingsIn(run->dir), stations);
  run->services = std::make_unique<AppServices>(
      SettingsIn(run->dir), community ? "community=" + bed_->CommunityServer() : bed_->HostPort(),
      ShortTimeouts());
  run->app = std::make_unique<KestruneApp>(*run->services, prompter_, screen, GstGraphThread(),
                                           std::make_unique<CountingInhibit>(run->inhibit_held));
  run->window = &run->app->window();
  Run* raw = run.get();
  run->window->SetLineObserver([raw](ControlId line, const QString& text) {
    switch (line) {
      case ControlId::kStatusLine:
        raw->statuses.push_back(text);
        raw->events.push_back(QStringLiteral("status:") + text);
        break;
      case ControlId::kSongLine:
        if (!text.isEmpty()) {
          raw->songs.push_back(text);
        }
        break;
      default:
        raw->messages.push_back(text);
        raw->events.push_back(QStringLiteral("message:") + text);
        break;
    }
  });
  run->window->ResizeClient(screen);
  run->window->show();
  run->window->Relayout();
  return run;
}

bool PlayTest::PlayingReached(const Run& run) {
  return !run.statuses.empty() && run.statuses.back() == QStringLiteral("Playing...");
}

void PlayTest::PlaysShowsTitlesAndStopsOnDoubleClick() {
  auto run = Open(QSize(240, 320));
  MainWindow& window = *run->window;
  KestruneApp& app = *run->app;
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), 20000);
  prompter_.shown.clear();

  window.play_button().click();
  QCOMPARE(window.status_text(), QStringLiteral("Connecting..."));
  QVERIFY(window.play_button().running());
  QTRY_VERIFY_WITH_TIMEOUT(PlayingReached(*run), 30000);
  // Connecting, then buffering with a percentage, then playing.
  QCOMPARE(run->statuses.front(), QStringLiteral("Connecting..."));
  QVERIFY(run->statuses.size() >= 3);
  QVERIFY2(run->statuses[1].startsWith(QStringLiteral("Buffering ")) &&
               run->statuses[1].endsWith(QLatin1Char('%')),
           qPrintable(run->statuses[1]));
  QTRY_VERIFY_WITH_TIMEOUT(!run->songs.empty(), 30000);
  QCOMPARE(window.song_text(), run->songs.back());
  QVERIFY(run->inhibit_held == 1);  // the session keeps the desktop awake

  // A double-click while playing stops; it does not switch stations.
  FavoritesList& list = window.favorites_list();
  const QRect second = list.visualRect(list.model()->index(3, 0));
  QSignalSpy double_clicks(&list, &QListView::doubleClicked);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
  QCOMPARE(double_clicks.count(), 1);
  QTRY_VERIFY(!app.controller().player().IsRunning());
  QCOMPARE(window.status_text(), QStringLiteral("Stopped"));
  QVERIFY(window.song_text().isEmpty());
  QVERIFY(!window.play_button().running());
  QCOMPARE(run->inhibit_held, 0);
  QVERIFY(prompter_.shown.empty());
}

void PlayTest::FailuresAreShownTheirWay() {
  auto run = Open(QSize(240, 320));
  MainWindow& window = *run->window;
  KestruneApp& app = *run->app;
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), 20000);
  prompter_.shown.clear();

  // The station closes its stream: an information box captioned "Connection".
  window.favorites_list().setCurrentRow(1);
  window.play_button().click();
  QTRY_VERIFY_WITH_TIMEOUT(!app.controller().player().IsRunning(), 30000);
  QCOMPARE(prompter_.shown.size(), std::size_t{1});
  QCOMPARE(prompter_.shown[0], (MessageBoxSpec{"The connection has been closed!", "Connection",
                                               BoxIcon::kInformation, BoxButtons::kOk}));
  QCOMPARE(window.status_text(), QStringLiteral("Stopped"));
  QVERIFY(!window.play_button().running());

  // The station answers 401: no box, the message line says so.
  prompter_.shown.clear();
  window.favorites_list().setCurrentRow(2);
  window.play_button().click();
  QTRY_VERIFY_WITH_TIMEOUT(!app.controller().player().IsRunning(), 30000);
  QVERIFY(prompter_.shown.empty());
  QCOMPARE(window.message_text(), QStringLiteral("Service unavailable"));
  QCOMPARE(window.status_text(), QStringLiteral("Stopped"));
  QCOMPARE(run->inhibit_held, 0);
}

void PlayTest::CloseWhilePlayingWaitsThenSaves() {
  auto run = Open(QSize(240, 320));
  MainWindow& window = *run->window;
  KestruneApp& app = *run->app;
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), 20000);
  window.favorites_list().setCurrentRow(3);
  window.RunCommand(command::kStartPlayer);  // posted, like a click of the button
  QTRY_VERIFY_WITH_TIMEOUT(PlayingReached(*run), 30000);
  run->events.clear();

  window.RunCommand(command::kClose);
  // The closing text came before the stop, and the stop before the save.
  QVERIFY(run->events.size() >= 2);
  QCOMPARE(run->events[0], QStringLiteral("message:Closing... Please wait"));
  QCOMPARE(run->events[1], QStringLiteral("status:Stopped"));
  QVERIFY(!app.controller().player().IsRunning());
  QVERIFY(!app.shut_down());  // the close request is posted
  QTRY_VERIFY(app.shut_down());
  QVERIFY(!window.isVisible());

  AppSettings saved;
  QVERIFY(LoadSettings(saved, SettingsIn(run->dir)));
  QCOMPARE(saved.Count(), 4u);
  QCOMPARE(*saved.At(3)->name(), std::string("Chicago Fusion Radio"));
  QCOMPARE(run->inhibit_held, 0);
}

void PlayTest::DroppedStreamReconnectsAndPlaysOn() {
  auto run = Open(QSize(240, 320), /*dropping=*/true);
  MainWindow& window = *run->window;
  KestruneApp& app = *run->app;
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), 20000);
  prompter_.shown.clear();
  window.favorites_list().setCurrentRow(4);
  window.play_button().click();
  QTRY_VERIFY_WITH_TIMEOUT(PlayingReached(*run), 30000);
  QTRY_VERIFY_WITH_TIMEOUT(!window.song_text().isEmpty(), 30000);
  QTRY_VERIFY_WITH_TIMEOUT(window.status_text() == QStringLiteral("Reconnecting..."), 15000);
  QVERIFY2(!window.song_text().isEmpty(), "the title stays while reconnecting");
  QTRY_VERIFY_WITH_TIMEOUT(PlayingReached(*run), 15000);
  QVERIFY(prompter_.shown.empty());
  QVERIFY(app.controller().player().IsRunning());
  window.play_button().click();  // stops
  QTRY_VERIFY(!app.controller().player().IsRunning());
  QCOMPARE(window.status_text(), QStringLiteral("Stopped"));
}

namespace {

// The child of `parent` with this role and name, as a screen reader finds it.
QAccessibleInterface* FindAccessible(QAccessibleInterface* parent, QAccessible::Role role,
                                     const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    if (child != nullptr && child->role() == role && child->text(QAccessible::Name) == name) {
      return child;
    }
  }
  return nullptr;
}

}  // namespace

void PlayTest::ScreenReaderPlaysFromTheWindow() {
  auto run = Open(QSize(240, 320));
  MainWindow& window = *run->window;
  KestruneApp& app = *run->app;
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), 20000);
  window.favorites_list().setCurrentRow(3);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
  QVERIFY(root != nullptr);
  // A window, which AT-SPI shows as a frame.
  QCOMPARE(root->role(), QAccessible::Window);

  QVERIFY(FindAccessible(root, QAccessible::Button, QStringLiteral("Scroll up")) != nullptr);
  QVERIFY(FindAccessible(root, QAccessible::Button, QStringLiteral("Scroll down")) != nullptr);
  // Each favorite is a list item named after its station, the selected one marked so.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&window.favorites_list());
  QCOMPARE(list->role(), QAccessible::List);
  QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Favorites"));
  QCOMPARE(list->childCount(), 4);
  const char* const names[] = {"Texas Country", "Closing station", "Service unavailable",
                               "Chicago Fusion Radio"};
  for (int i = 0; i < 4; ++i) {
    QAccessibleInterface* item = list->child(i);
    QCOMPARE(item->role(), QAccessible::ListItem);
    QCOMPARE(item->text(QAccessible::Name), QString::fromUtf8(names[i]));
    QCOMPARE(bool(item->state().selected), i == 3);
  }

  // The play button by its name and role; its press action plays, and it is "Stop" then.
  QAccessibleInterface* play = FindAccessible(root, QAccessible::Button, QStringLiteral("Play"));
  QVERIFY(play != nullptr);
  QCOMPARE(play->object(), &window.play_button());
  QAccessibleActionInterface* actions = play->actionInterface();
  QVERIFY(actions != nullptr);
  QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  QTRY_VERIFY(app.controller().player().IsRunning());
  QCOMPARE(play->text(QAccessible::Name), QStringLiteral("Stop"));
  QTRY_VERIFY_WITH_TIMEOUT(PlayingReached(*run), 30000);

  // The lines are labels named by their text. None has a name of its own, so each new text
  // is announced as a change of name.
  for (const ControlId id :
       {ControlId::kStatusLine, ControlId::kSongLine, ControlId::kMessageLine}) {
    QWidget* line = window.Control(id);
    QVERIFY(line->accessibleName().isEmpty());
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(line);
    QCOMPARE(label->role(), QAccessible::StaticText);
  }
  QAccessibleInterface* status =
      QAccessible::queryAccessibleInterface(window.Control(ControlId::kStatusLine));
  QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Playing..."));
  QTRY_VERIFY_WITH_TIMEOUT(!run->songs.empty(), 30000);
  QCOMPARE(QAccessible::queryAccessibleInterface(window.Control(ControlId::kSongLine))
               ->text(QAccessible::Name),
           window.song_text());

  actions->doAction(QAccessibleActionInterface::pressAction());
  QTRY_VERIFY(!app.controller().player().IsRunning());
  QCOMPARE(play->text(QAccessible::Name), QStringLiteral("Play"));
  QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Stopped"));
}

// The window is made with the keyboard on the favorites, and the start-up refresh, whose answers
// reach the list through the favorites' model, leaves it there: the arrows move and Enter plays.
void PlayTest::KeyboardStaysOnTheFavoritesThroughTheStartUpRefresh() {
  auto run = Open(QSize(240, 320), false, true);
  MainWindow& window = *run->window;
  KestruneApp& app = *run->app;
  QVERIFY(QTest::qWaitForWindowActive(&window));
  QCOMPARE(QApplication::focusWidget(), &window.favorites_list());
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), 20000);
  QCOMPARE(QApplication::focusWidget(), &window.favorites_list());
  QTest::keyClick(window.windowHandle(), Qt::Key_Down);
  QCOMPARE(window.favorites_list().currentRow(), 1);
  QCOMPARE(window.favorites_list().selectionModel()->selectedIndexes().size(), 1);
  QCOMPARE(window.favorites_list().SelectedRow(), 1);
  QTest::keyClick(window.windowHandle(), Qt::Key_Up);
  QTest::keyClick(window.windowHandle(), Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(PlayingReached(*run), 30000);
  QCOMPARE(app.controller().Selected(), 0);
}

void PlayTest::Screenshots_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("240x320") << QSize(240, 320);
  QTest::newRow("480x640") << QSize(480, 640);
  QTest::newRow("640x480") << QSize(640, 480);
}

void PlayTest::Screenshots() {
  QFETCH(QSize, size);
  KESTRUNE_SCREENSHOT_FOLDER(folder);
  auto run = Open(size);
  MainWindow& window = *run->window;
  KestruneApp& app = *run->app;
  const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
  QTest::qWait(50);
  const QString idle_fault = LayoutFault(window, window.ClientRect(), false);
  QVERIFY2(idle_fault.isEmpty(), qPrintable(idle_fault));
  QVERIFY(window.grab().save(QDir(folder).filePath(name + QStringLiteral("-idle.png"))));

  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), 20000);
  window.play_button().click();
  QTRY_VERIFY_WITH_TIMEOUT(PlayingReached(*run), 30000);
  QTRY_VERIFY_WITH_TIMEOUT(!run->songs.empty(), 30000);
  const QString playing_fault = LayoutFault(window, window.ClientRect(), false);
  QVERIFY2(playing_fault.isEmpty(), qPrintable(playing_fault));
  const QImage playing = window.grab().toImage();
  QVERIFY(playing.save(QDir(folder).filePath(name + QStringLiteral("-playing.png"))));
  // The client area is exactly the size asked for; the soft-key bar is below it.
  QCOMPARE(window.ClientRect().size(), size);
  QCOMPARE(playing.height(), window.height());
  window.RunCommand(command::kClose);
  QTRY_VERIFY(app.shut_down());
}

}  // namespace kestrune

QTEST_MAIN(kestrune::PlayTest)
#include "play_test.moc"
