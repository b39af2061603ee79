// The main window without playing: start-up, children, menu preparation, commands that need no
// station, the end of the program, and the services under it (messages and timers, one copy per
// user, signals, keeping the desktop awake).

#include <QAccessible>
#include <QAction>
#include <QDBusConnection>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "app/desktop/mpris_service.h"
#include "app/desktop/single_instance.h"
#include "app/desktop/termination_signals.h"
#include "app/kit/event_loop_target.h"
#include "app/kit/message_box_prompter.h"
#include "app/kit/screen_dialog.h"
#include "app/player/sleep_inhibitor.h"
#include "app/program.h"
#include "app/screens/podcast_ids.h"
#include "app/window/drawing_resources.h"
#include "app/window/favorites_list.h"
#include "app/window/main_menu.h"
#include "app/window/play_button.h"
#include "app_test_support.h"
#include "directory/directory_error.h"
#include "kestrune/build_config.h"
#include "loopback_server.h"
#include "model/settings_store.h"
#include "platform/atomic_file.h"
#include "platform/unique_fd.h"
#include "test_bed.h"
#include "test_bed_support.h"

namespace kestrune {

// A settings file the program cannot read: "<" inside a text.
const std::string kUnreadableSettings =
    "<?xml version=\"1.0\"?>\n<kestrune><stations><station><name>Rock < Roll</name>"
    "<url>rock.example/</url></station></stations></kestrune>\n";

class FakeInhibit final : public InhibitBackend {
 public:
  explicit FakeInhibit(int& acquired, int& released) : acquired_(acquired), released_(released) {}
  void Acquire() override { ++acquired_; }
  void Release() override { ++released_; }

 private:
  int& acquired_;
  int& released_;
};

// Cancels the directory's requests when `after` has passed and Stop() was not called, so that a
// close that hangs on the directory makes its test fail rather than hang.
class Watchdog {
 public:
  Watchdog(DirectoryClient& client, std::chrono::seconds after)
      : thread_([this, &client, after] {
          std::unique_lock lock(mutex_);
          if (!stopped_.wait_for(lock, after, [this] { return stop_; })) {
            client.Cancel();
          }
        }) {}
  ~Watchdog() { Stop(); }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) {
      thread_.join();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;  // guarded by mutex_
  std::thread thread_;
};

class WindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void StartsWithTheDefaultFavorites();
  void EndingWithoutCloseStillSaves();
  void SearchItemsGreyedUntilTheRefreshIsDone();
  void PlayWithoutAStation();
  void UnusableAddress();
  void ArrowsMoveTheSelection();
  void ResizeLaysOutAgain();
  void FailedSaveIsReported();
  void CtrlQClosesAndSaves_data();
  void CtrlQClosesAndSaves();
  void CtrlQOverABoxDoesNotWaitOnIt();
  void SoftKeysFollowTheWindowFontsAndF10OpensTheMenu_data();
  void SoftKeysFollowTheWindowFontsAndF10OpensTheMenu();
  void MediaControlsWithoutABusSayNothing();
  void MenuCommandsReturnBeforeTheirScreenRuns();
  void UnreadableSettingsAreKeptAndTheUserIsTold();
  void ClosingDoesNotWaitOnATricklingDirectory();
  void ClosingKeepsTheLookupsAlreadyAnswered();
  void DirectoryFailureIsShown();
  void SigtermClosesLikeClose();
  void SigtermOnTheRealProgramDoesNotWaitOnABox();
  void SecondCopyBringsTheFirstToTheFront();
  void TheLockDecidesWhichCopyRuns();
  void OnlyOneOfCopiesStartedTogetherStays();
  void HelpAndVersionNeedNoDisplay();
  void BoxesWithoutCaptionShowTheProgramName();
  void BoxesStayInsideTheWindow_data();
  void BoxesStayInsideTheWindow();
  void MessagesAndTimersArriveOnTheWindowThread();
  void InhibitionFollowsThePlayer();

 private:
  std::unique_ptr<KestruneApp> MakeApp(AppServices& services, QSize screen = QSize(240, 320));
  // The real program's environment: offscreen, its one-copy socket and lock under `runtime`,
  // this test's directory.
  QProcessEnvironment ProgramEnvironment(const QTemporaryDir& runtime) const;

  std::unique_ptr<testbed::TestBed> bed_;
  ScriptedPrompter prompter_;
};

void WindowTest::initTestCase() {
  StartTestBed(bed_);
}

void WindowTest::cleanupTestCase() {
  bed_.reset();
}

std::unique_ptr<KestruneApp> WindowTest::MakeApp(AppServices& services, QSize screen) {
  auto app = std::make_unique<KestruneApp>(services, prompter_, screen, GstGraphThread(), nullptr);
  app->window().ResizeClient(screen);
  app->window().show();
  app->window().Relayout();
  return app;
}

void WindowTest::StartsWithTheDefaultFavorites() {
  QTemporaryDir dir;
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  QVERIFY(!services.loaded());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();

  // The seven children in their order, with their ids.
  const ControlId ids[] = {ControlId::kPlayButton,    ControlId::kStatusLine,  ControlId::kSongLine,
                           ControlId::kFavoritesList, ControlId::kMessageLine, ControlId::kUpArrow,
                           ControlId::kDownArrow};
  QList<QWidget*> children;
  for (QObject* child : window->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child);
        widget && widget->property("controlId").isValid()) {
      children.push_back(widget);
    }
  }
  QCOMPARE(children.size(), 7);
  for (int i = 0; i < 7; ++i) {
    QCOMPARE(children[i]->property("controlId").toInt(), static_cast<int>(ids[i]));
    QCOMPARE(window->Control(ids[i]), children[i]);
  }

  FavoritesList& list = window->favorites_list();
  QCOMPARE(list.count(), 4);
  int i = 0;
  for (const auto& station : build_config::kDefaultStations) {
    QCOMPARE(list.RowText(i++), QString::fromUtf8(station.name));
  }
  QCOMPARE(list.SelectedRow(), 0);
  QVERIFY(list.hasFocus() || !window->isActiveWindow());
  QCOMPARE(window->message_text(), QStringLiteral("Welcome to Kestrune!"));
  QVERIFY(window->status_text().isEmpty());
  QCOMPARE(window->windowTitle(), QStringLiteral("Kestrune"));
  QCOMPARE(list.sizeHintForRow(0), 28);  // 2 x 12 - 1 is raised to 28
  QVERIFY(!window->play_button().running());
}

// An app that ends without "Close" (the program's exit from its loop on a failure, a test's end)
// still leaves its settings: the defaults of a first start are written once it is gone.
void WindowTest::EndingWithoutCloseStillSaves() {
  QTemporaryDir dir;
  {
    AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
    auto app = MakeApp(services);
    QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), kWaitMs);
    QVERIFY(!app->shut_down());
    QVERIFY(!std::filesystem::exists(SettingsIn(dir)));
  }
  AppSettings saved;
  QVERIFY(LoadSettings(saved, SettingsIn(dir)));
  QCOMPARE(saved.Count(), 4u);
}

void WindowTest::SearchItemsGreyedUntilTheRefreshIsDone() {
  QTemporaryDir dir;
  // The default favorites, served by this test's bed, so every lookup succeeds.
  std::vector<std::pair<std::string, std::string>> favorites;
  for (const auto& station : build_config::kDefaultStations) {
    const std::string url = station.url;
    favorites.emplace_back(station.name, bed_->Url(url.substr(url.find('/', 7))));
  }
  WriteSettings(SettingsIn(dir), favorites);
  prompter_.shown.clear();
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  QMenu& menu = window->file_menu();

  // The worker was started with the window and its end has not been handled yet.
  QVERIFY(app->lists().refresh_worker().IsRunning());
  window->PrepareMenu();
  QVERIFY(!FindCommand(menu, command::kSearchShoutcast)->isEnabled());
  QVERIFY(!FindCommand(menu, command::kSearchOther)->isEnabled());
  QCOMPARE(FindCommand(menu, command::kHotPicks), nullptr);
  QCOMPARE(FindCommand(menu, command::kPodcast), nullptr);

  QStringList shown;
  for (QAction* action : menu.actions()) {
    shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  const QStringList expected = {QStringLiteral("Start player"),
                                QStringLiteral("Search SHOUTcast stations"),
                                QStringLiteral("Search other stations"),
                                QStringLiteral("Favorites"),
                                QStringLiteral("Add station by URL"),
                                QStringLiteral("Last news"),
                                QStringLiteral("Share with a friend"),
                                QStringLiteral("About"),
                                QStringLiteral("-"),
                                QStringLiteral("Close")};
  QCOMPARE(shown, expected);

  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  QVERIFY(window->message_text().isEmpty());  // the welcome goes with the refresh
  QVERIFY(app->lists().genres().has_value());
  window->PrepareMenu();
  QVERIFY(FindCommand(menu, command::kSearchShoutcast)->isEnabled());
  QVERIFY(FindCommand(menu, command::kSearchOther)->isEnabled());
  QCOMPARE(FindCommand(menu, command::kHotPicks), nullptr);

  // Opening the popup for real prepares it the same way.
  FindCommand(menu, command::kSearchOther)->setEnabled(false);
  menu.popup(window->file_button().mapToGlobal(QPoint(0, 0)));
  QVERIFY(FindCommand(menu, command::kSearchOther)->isEnabled());
  menu.close();
  QVERIFY(prompter_.shown.empty());
}

void WindowTest::PlayWithoutAStation() {
  QTemporaryDir dir;
  WriteSettings(SettingsIn(dir), {});
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  QVERIFY(services.loaded());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  QCOMPARE(window->favorites_list().count(), 0);
  QCOMPARE(window->favorites_list().SelectedRow(), -1);
  prompter_.shown.clear();

  // Enter and Space on the list, a click of the button and "Start player" all say the same.
  QTest::keyClick(&window->favorites_list(), Qt::Key_Return);
  QTest::keyClick(&window->favorites_list(), Qt::Key_Space);
  window->play_button().click();
  window->RunCommand(command::kStartPlayer);
  QTRY_COMPARE(prompter_.shown.size(), std::size_t{4});
  const MessageBoxSpec expected{"No station is selected!", "Selection", BoxIcon::kError,
                                BoxButtons::kOk};
  for (const MessageBoxSpec& box : prompter_.shown) {
    QCOMPARE(box, expected);
  }
  QVERIFY(!app->controller().player().IsRunning());
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
}

void WindowTest::UnusableAddress() {
  QTemporaryDir dir;
  WriteSettings(SettingsIn(dir), {{"Too long", std::string(1100, 'h') + "/stream"}});
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  prompter_.shown.clear();
  window->play_button().click();
  QCOMPARE(prompter_.shown.size(), std::size_t{1});
  QCOMPARE(prompter_.shown[0], (MessageBoxSpec{"Can't parse the station URL!", "Error",
                                               BoxIcon::kError, BoxButtons::kOk}));
  QVERIFY(!app->controller().player().IsRunning());
}

void WindowTest::ArrowsMoveTheSelection() {
  QTemporaryDir dir;
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  auto* down = window->Control(ControlId::kDownArrow);
  auto* up = window->Control(ControlId::kUpArrow);
  QTest::mouseClick(down, Qt::LeftButton);
  QTest::mouseClick(down, Qt::LeftButton);
  QCOMPARE(window->favorites_list().SelectedRow(), 2);
  QTest::mouseClick(up, Qt::LeftButton);
  QCOMPARE(window->favorites_list().SelectedRow(), 1);
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  QCOMPARE(window->favorites_list().SelectedRow(), 1);  // the refresh keeps the selection

  // The list is a view on the favorites: it follows each change and keeps its station selected
  // (or, when that went, its row), in step with the player.
  FavoritesList& list = window->favorites_list();
  FavoritesModel& favorites = services.favorites();
  const QString selected = list.RowText(1);
  QVERIFY(favorites.Remove(0));
  QCOMPARE(list.count(), 3);
  QCOMPARE(list.SelectedRow(), 0);
  QCOMPARE(list.RowText(0), selected);
  StationFields added;
  added.name = "Added Last";
  added.url = bed_->Url("/added-last");
  QVERIFY(favorites.Add(added));
  QCOMPARE(list.count(), 4);
  QCOMPARE(list.RowText(3), QStringLiteral("Added Last"));
  QCOMPARE(list.SelectedRow(), 0);
  QVERIFY(favorites.Remove(0));
  QCOMPARE(list.SelectedRow(), 0);
  QCOMPARE(app->controller().Selected(), 0);
  QCOMPARE(list.selectionModel()->selectedIndexes().size(), 1);
}

void WindowTest::ResizeLaysOutAgain() {
  QTemporaryDir dir;
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  auto app = MakeApp(services, QSize(480, 640));
  MainWindow* window = &app->window();
  const QFont list_font = window->favorites_list().font();
  struct Case {
    QSize client;
  };
  const Case cases[] = {{QSize(640, 480)}, {QSize(480, 640)}, {QSize(300, 200)}};
  for (const Case& c : cases) {
    window->ResizeClient(c.client);
    QTRY_COMPARE(window->ClientRect().size(), c.client);
    const MainLayout layout = window->CurrentLayout();
    QCOMPARE(window->Control(ControlId::kPlayButton)->geometry(), layout.play_button);
    QCOMPARE(window->Control(ControlId::kStatusLine)->geometry(), layout.status_line);
    QCOMPARE(window->Control(ControlId::kDownArrow)->geometry(), layout.down_arrow);
    QCOMPARE(window->favorites_list().geometry(), layout.favorites_list);
    // Whole lines only, and the fonts keep the size they got at creation.
    QCOMPARE(window->favorites_list().font().pixelSize(), list_font.pixelSize());
  }
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
}

void WindowTest::FailedSaveIsReported() {
  QTemporaryDir dir;
  // The settings "folder" is a file, so nothing can be written below it.
  const std::filesystem::path blocker = SettingsIn(dir);
  WriteSettings(blocker, {{"One", "127.0.0.1:1/one"}});
  {
    AppServices services(blocker / "settings.xml", bed_->HostPort(), ShortTimeouts());
    auto app = MakeApp(services);
    MainWindow* window = &app->window();
    QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
    prompter_.shown.clear();
    // Told on the standard error: a box would hold the close up.
    QTest::ignoreMessage(QtWarningMsg, "Failed to save the settings!");
    window->RunCommand(command::kClose);
    QCOMPARE(window->message_text(), QStringLiteral("Closing... Please wait"));
    QTRY_VERIFY(app->shut_down());
    QTRY_VERIFY(!window->isVisible());
  }
  QVERIFY(prompter_.shown.empty());
}

void WindowTest::CtrlQClosesAndSaves_data() {
  QTest::addColumn<int>("screens");  // how many screens are open over the window
  QTest::newRow("main window") << 0;
  QTest::newRow("screen") << 1;
  QTest::newRow("screen over a screen") << 2;
}

// Ctrl+Q closes from every screen as from the window: each screen closes as "Back" would, and
// the settings are saved.
void WindowTest::CtrlQClosesAndSaves() {
  QFETCH(int, screens);
  QTemporaryDir dir;
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  QVERIFY(!std::filesystem::exists(SettingsIn(dir)));  // the defaults, never saved yet
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
  const auto press = [&window] {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target != nullptr ? target : &window->favorites_list(), Qt::Key_Q,
                    Qt::ControlModifier);
    QCOMPARE(window->message_text(), QStringLiteral("Closing... Please wait"));
  };
  if (screens == 0) {
    press();
  } else {
    // The podcast list, and over it the screen that adds a feed.
    WhenOpenThenClose<ScreenDialog>([&](ScreenDialog& list) {
      if (screens == 1) {
        press();
        QVERIFY(!list.isVisible());
        return;
      }
      WhenOpenThenClose<ScreenDialog>([&](ScreenDialog& add) {
        QVERIFY(&add != &list);
        press();
        QVERIFY(!add.isVisible());
        QVERIFY(!list.isVisible());
      });
      list.RunCommand(podcast_screen::kAdd);
    });
    window->RunCommand(command::kPodcast);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }
  QTRY_VERIFY(app->shut_down());
  QTRY_VERIFY(!window->isVisible());
  AppSettings saved;
  QVERIFY(LoadSettings(saved, SettingsIn(dir)));
  QCOMPARE(saved.Count(), 4u);
}

void WindowTest::SoftKeysFollowTheWindowFontsAndF10OpensTheMenu_data() {
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<int>("font_height");  // the list font's, the window's smallest bold text
  QTest::newRow("240x320") << QSize(240, 320) << 12;
  QTest::newRow("480x640") << QSize(480, 640) << 24;
}

void WindowTest::SoftKeysFollowTheWindowFontsAndF10OpensTheMenu() {
  QFETCH(QSize, screen);
  QFETCH(int, font_height);
  QTemporaryDir dir;
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  auto app = MakeApp(services, screen);
  MainWindow* window = &app->window();
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  QToolButton& button = window->file_button();
  SoftKeyBar& bar = window->soft_key_bar();

  // "File" is bold text of the window's own proportion, and the bar is high enough for it.
  QCOMPARE(FontHeightsFor(screen.width()).soft_key, font_height);
  QCOMPARE(button.font().pixelSize(), MakePixelFont(font_height, true).pixelSize());
  QVERIFY(button.font().bold());
  QVERIFY(QFontMetrics(button.font()).height() <= font_height);
  QVERIFY(bar.height() >= QFontMetrics(button.font()).height());

  // Pressed while its menu is open, however it was opened: the button is filled green.
  const auto fill = [&] {
    const QPoint inside = button.geometry().topLeft() + QPoint(1, 1);
    return bar.grab().toImage().pixel(inside) & 0xffffff;
  };
  QCOMPARE(fill(), QRgb{0x202020});
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
  QTest::keyClick(&window->favorites_list(), Qt::Key_F10);
  QMenu& menu = window->file_menu();
  QTRY_VERIFY(menu.isVisible());
  QVERIFY(button.isDown());
  QCOMPARE(fill(), kGreen & 0xffffff);
  if (const QString folder = qEnvironmentVariable("KESTRUNE_SCREENSHOTS"); !folder.isEmpty()) {
    QVERIFY(QDir().mkpath(folder));
    // The menu is a window of its own; it is drawn over the main window where it stands.
    QPixmap shot = window->grab();
    QPainter(&shot).drawPixmap(window->mapFromGlobal(menu.pos()), menu.grab());
    const QString name =
        QStringLiteral("%1x%2-menu-open.png").arg(screen.width()).arg(screen.height());
    QVERIFY(shot.save(QDir(folder).filePath(name)));
  }

  // The arrows walk the items from the first usable one; Enter on "Close" closes and saves.
  QCOMPARE(menu.activeAction(), FindCommand(menu, command::kStartPlayer));
  for (int step = 0;
       step < menu.actions().size() && menu.activeAction() != FindCommand(menu, command::kClose);
       ++step) {
    QTest::keyClick(&menu, Qt::Key_Down);
  }
  QCOMPARE(menu.activeAction(), FindCommand(menu, command::kClose));
  QTest::keyClick(&menu, Qt::Key_Return);
  QTRY_VERIFY(!menu.isVisible());
  QVERIFY(!button.isDown());
  QCOMPARE(fill(), QRgb{0x202020});
  QTRY_VERIFY(app->shut_down());
  AppSettings saved;
  QVERIFY(LoadSettings(saved, SettingsIn(dir)));
  QCOMPARE(saved.Count(), 4u);
}

// A screen reader "presses" a menu item and the soft-key button through their accessibility
// actions: each call returns at once, and what it asked for follows.
void WindowTest::MenuCommandsReturnBeforeTheirScreenRuns() {
  QTemporaryDir dir;
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));

  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&window->file_button());
  QVERIFY(button != nullptr && button->actionInterface() != nullptr);
  QCOMPARE(button->role(), QAccessible::ButtonMenu);
  QVERIFY(button->actionInterface()->actionNames().contains(
      QAccessibleActionInterface::showMenuAction()));
  QMenu& menu = window->file_menu();
  button->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  QTRY_VERIFY(menu.isVisible());
  QCOMPARE(menu.activeAction(), FindCommand(menu, command::kStartPlayer));
  QTest::keyClick(&menu, Qt::Key_Escape);
  QTRY_VERIFY(!menu.isVisible());

  bool in_call = false;
  bool opened = false;
  bool opened_in_call = false;
  WhenOpenThenClose<ScreenDialog>([&](ScreenDialog&) {
    opened = true;
    opened_in_call = in_call;
  });
  QAction* about = FindCommand(menu, command::kAbout);
  QVERIFY(about != nullptr);
  in_call = true;
  about->trigger();  // what the menu's accessible "press" on the item does
  in_call = false;
  QVERIFY(!opened);
  QTRY_VERIFY_WITH_TIMEOUT(opened, kWaitMs);
  QVERIFY(!opened_in_call);
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  window->RunCommand(command::kClose);
  QTRY_VERIFY(app->shut_down());
}

void WindowTest::MediaControlsWithoutABusSayNothing() {
  QTemporaryDir dir;
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  const QDBusConnection no_bus = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")),
      QStringLiteral("none"));
  QVERIFY(!no_bus.isConnected());
  QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
  {
    MprisService controls(app->controller(), {}, no_bus);
    QVERIFY(!controls.registered());
    // The window goes on as before, changes and all.
    QTest::mouseClick(window->Control(ControlId::kDownArrow), Qt::LeftButton);
    QCOMPARE(window->favorites_list().SelectedRow(), 1);
    controls.Next();
    QTRY_COMPARE(window->favorites_list().SelectedRow(), 2);
    QCOMPARE(controls.Metadata().value(QStringLiteral("xesam:artist")).toStringList(),
             QStringList{window->favorites_list().RowText(2)});
    window->RunCommand(command::kClose);
    QTRY_VERIFY(app->shut_down());
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

void WindowTest::UnreadableSettingsAreKeptAndTheUserIsTold() {
  namespace fs = std::filesystem;
  QTemporaryDir dir;
  const fs::path path = SettingsIn(dir);
  QVERIFY(WriteFileAtomically(path, kUnreadableSettings));
  const auto folder = [&] {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path().toStdString())) {
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  // The user is told once the window is up, and the file is kept then; the close says nothing.
  const auto run = [&](const std::string& directory, std::size_t boxes_at_start) {
    prompter_.shown.clear();
    AppServices services(path, directory, ShortTimeouts());
    auto app = MakeApp(services);
    MainWindow* window = &app->window();
    QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
    QTRY_COMPARE(prompter_.shown.size(), boxes_at_start);
    const std::vector<MessageBoxSpec> at_start = prompter_.shown;
    window->RunCommand(command::kClose);
    QTRY_VERIFY(app->shut_down());
    QCOMPARE(prompter_.shown, at_start);
  };

  run("127.0.0.1:1", 2);  // the directory's failure, and the kept file
  const std::vector<fs::path> files = folder();
  QCOMPARE(files.size(), std::size_t{2});
  QCOMPARE(files[0], path);
  const fs::path kept = files[1];
  QVERIFY2(kept.filename().string().starts_with("settings.xml.unreadable-"), kept.string().c_str());
  QCOMPARE(ReadWholeFile(kept), std::optional<std::string>(kUnreadableSettings));
  const MessageBoxSpec told{std::string(text::kUnreadableSettingsKept) + kept.string(), "",
                            BoxIcon::kWarning, BoxButtons::kOk};
  QVERIFY(std::find(prompter_.shown.begin(), prompter_.shown.end(), told) != prompter_.shown.end());
  AppSettings saved;
  QVERIFY(LoadSettings(saved, path));
  QCOMPARE(saved.Count(), 4u);  // the defaults the program ran with

  // The file written is readable: the next run keeps nothing and says nothing of it; nor does a
  // run that finds no file at all.
  run("127.0.0.1:1", 1);
  QCOMPARE(folder(), files);
  fs::remove(path);
  run("127.0.0.1:1", 1);
  QCOMPARE(folder(), files);
}

// A real box (not a scripted one) is up when Ctrl+Q is pressed: the box closes as its OK would,
// and the program closes and saves.
void WindowTest::CtrlQOverABoxDoesNotWaitOnIt() {
  QTemporaryDir dir;
  QVERIFY(WriteFileAtomically(SettingsIn(dir), kUnreadableSettings));
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  MessageBoxPrompter boxes;
  KestruneApp app(services, boxes, QSize(240, 320), GstGraphThread(), nullptr);
  MainWindow& window = app.window();
  boxes.SetOwner(&window);
  window.ResizeClient(QSize(240, 320));
  window.show();
  bool boxed = false;
  WhenOpen<QMessageBox>([&](QMessageBox& box) {
    boxed = true;
    QTest::keyClick(&box, Qt::Key_Q, Qt::ControlModifier);
  });
  QTRY_VERIFY_WITH_TIMEOUT(app.shut_down(), kWaitMs);
  QVERIFY(boxed);
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  AppSettings saved;
  QVERIFY(LoadSettings(saved, SettingsIn(dir)));
  QCOMPARE(saved.Count(), 4u);
}

// No identity is held, so the save at close asks the directory for one. The directory sends its
// answer a byte at a time, never pausing long enough to look stalled: whether the refresh
// worker's identity request is still under way or the save has to ask itself, closing must not
// wait for it (5 s at most; checked against a bound three times that), and the settings are saved
// without an identity.
void WindowTest::ClosingDoesNotWaitOnATricklingDirectory() {
  using namespace std::chrono_literals;
  for (const bool worker_asking : {true, false}) {
    QTemporaryDir dir;
    testing::LoopbackServer directory;
    directory.SetTrickleInterval(200ms);
    directory.SetMode(worker_asking ? testing::ServerMode::kTrickle
                                    : testing::ServerMode::kCloseWithoutAnswer);
    AppServices services(SettingsIn(dir), directory.Host(), ShortTimeouts());
    auto app = MakeApp(services);
    MainWindow* window = &app->window();
    if (worker_asking) {
      QVERIFY(directory.WaitForRequests(1, 20s));
      QVERIFY(app->lists().refresh_worker().IsRunning());
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
      directory.SetMode(testing::ServerMode::kTrickle);
    }
    prompter_.shown.clear();
    Watchdog watchdog(services.client(), 40s);
    const auto started = std::chrono::steady_clock::now();
    window->RunCommand(command::kClose);
    QTRY_VERIFY_WITH_TIMEOUT(app->shut_down(), 60000);
    // A worker's run that the close cancelled still reports its end; no box follows a close.
    QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 60000);
    app.reset();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    watchdog.Stop();
    qInfo("closing took %lld ms", static_cast<long long>(took.count()));
    QVERIFY2(took < 15s, (std::to_string(took.count()) + " ms to close").c_str());
    QVERIFY(prompter_.shown.empty());
    AppSettings saved;
    QVERIFY(LoadSettings(saved, SettingsIn(dir)));
    QVERIFY(!saved.Identity().has_value());
    QCOMPARE(saved.Count(), 4u);
  }
}

void WindowTest::ClosingKeepsTheLookupsAlreadyAnswered() {
  using namespace std::chrono_literals;
  QTemporaryDir dir;
  WriteSettings(
      SettingsIn(dir),
      {{"A", "a.example/"}, {"B", "b.example/"}, {"C", "c.example/"}, {"D", "d.example/"}});
  testing::LoopbackServer directory;
  directory.SetAnswer(std::string(kDirectoryBasePath) + "getStation.php",
                      "<r><station><name>Looked up</name></station></r>");
  directory.HoldAnswersFrom(3);  // the third lookup never answers: the refresh is under way
  AppServices services(SettingsIn(dir), directory.Host(), ShortTimeouts());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  QVERIFY(directory.WaitForRequests(3, 20s));
  QVERIFY(app->lists().refresh_worker().IsRunning());
  window->RunCommand(command::kClose);
  QTRY_VERIFY_WITH_TIMEOUT(app->shut_down(), 20000);
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  app.reset();
  AppSettings saved;
  QVERIFY(LoadSettings(saved, SettingsIn(dir)));
  QCOMPARE(saved.Count(), 4u);
  QCOMPARE(saved.At(0)->name(), OptionalText("Looked up"));
  QCOMPARE(saved.At(1)->name(), OptionalText("Looked up"));
  QCOMPARE(saved.At(2)->name(), OptionalText("C"));
  QCOMPARE(saved.At(3)->name(), OptionalText("D"));
}

void WindowTest::DirectoryFailureIsShown() {
  QTemporaryDir dir;
  // A directory that is not there: the first lookup fails and the run stops.
  AppServices services(SettingsIn(dir), "127.0.0.1:1", ShortTimeouts());
  prompter_.shown.clear();
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  QCOMPARE(prompter_.shown.size(), std::size_t{1});
  const DirectoryErrorBox box = DirectoryErrorBoxFor(http_error::kCannotConnect, std::nullopt);
  QCOMPARE(prompter_.shown[0],
           (MessageBoxSpec{box.text, box.caption, BoxIcon::kError, BoxButtons::kOk}));
  QCOMPARE(window->favorites_list().count(), 4);
  QVERIFY(window->message_text().isEmpty());
  QVERIFY(!app->lists().genres().has_value());
}

void WindowTest::SigtermClosesLikeClose() {
  QTemporaryDir dir;
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  std::vector<int> received;
  TerminationSignals signals([&](int number) {
    received.push_back(number);
    window->RunCommand(command::kClose);
  });
  QVERIFY(signals.Installed());
  ::raise(SIGTERM);
  QTRY_VERIFY(app->shut_down());
  QCOMPARE(received, std::vector<int>{SIGTERM});
  QVERIFY(std::filesystem::exists(SettingsIn(dir)));
  QCOMPARE(window->message_text(), QStringLiteral("Closing... Please wait"));

  // SIGINT arrives the same way.
  ::raise(SIGINT);
  QTRY_COMPARE(received.size(), std::size_t{2});
  QCOMPARE(received[1], SIGINT);
}

// The real program with a settings file it cannot read: the start-up box is up when SIGTERM
// comes, and the program still ends with 0 within 5 s, having saved the settings and kept the
// unreadable file.
void WindowTest::SigtermOnTheRealProgramDoesNotWaitOnABox() {
  namespace fs = std::filesystem;
  QTemporaryDir runtime;
  QTemporaryDir dir;
  const fs::path path = SettingsIn(dir);
  QVERIFY(WriteFileAtomically(path, kUnreadableSettings));
  const auto kept = [&]() -> std::optional<fs::path> {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path().toStdString())) {
      if (entry.path().filename().string().starts_with("settings.xml.unreadable-")) {
        return entry.path();
      }
    }
    return std::nullopt;
  };
  QProcess program;
  program.setProcessEnvironment(ProgramEnvironment(runtime));
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(KESTRUNE_BINARY),
                {QStringLiteral("--settings"), QString::fromStdString(path.string())});
  QVERIFY(program.waitForStarted(kWaitMs));
  // The file is kept once the window is up, just before the box that says so.
  QTRY_VERIFY_WITH_TIMEOUT(kept().has_value() || program.state() == QProcess::NotRunning, kWaitMs);
  QVERIFY(program.state() == QProcess::Running);
  // The box opens right after the file is kept; were SIGTERM to come first, the program must
  // end all the same.
  QTest::qWait(300);
  const auto started = std::chrono::steady_clock::now();
  QCOMPARE(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
  const bool ended = program.waitForFinished(5000);
  if (!ended) {
    program.kill();
    program.waitForFinished(kWaitMs);
  }
  QVERIFY2(ended, "still running 5 s after SIGTERM");
  qInfo("ended %lld ms after SIGTERM",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count()));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
  AppSettings saved;
  QVERIFY(LoadSettings(saved, path));
  QCOMPARE(saved.Count(), 4u);
  QCOMPARE(ReadWholeFile(*kept()), std::optional<std::string>(kUnreadableSettings));
}

QProcessEnvironment WindowTest::ProgramEnvironment(const QTemporaryDir& runtime) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("KESTRUNE_DIRECTORY"),
                     QString::fromStdString(bed_->HostPort()));
  environment.insert(QStringLiteral("KESTRUNE_AUDIO_SINK"), QStringLiteral("fakesink"));
  return environment;
}

void WindowTest::SecondCopyBringsTheFirstToTheFront() {
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  const QString name = SingleInstance::ServerName(QStringLiteral("KESTRUNE"));
  QVERIFY(name.startsWith(runtime.path()));

  QTemporaryDir dir;
  AppServices services(SettingsIn(dir), bed_->HostPort(), ShortTimeouts());
  auto app = MakeApp(services);
  MainWindow* window = &app->window();
  window->showMinimized();
  int raised = 0;
  SingleInstance first(name);
  QVERIFY(first.Claim());
  first.OnBringToFront([&] {
    ++raised;
    window->BringToFront();
  });

  // The real program, as a second copy: it ends at once, silently and with 0.
  QProcess second;
  second.setProcessEnvironment(ProgramEnvironment(runtime));
  second.start(QStringLiteral(KESTRUNE_BINARY),
               {QStringLiteral("--settings"), dir.filePath(QStringLiteral("second.xml"))});
  QVERIFY(second.waitForFinished(30000));
  QCOMPARE(second.exitStatus(), QProcess::NormalExit);
  QCOMPARE(second.exitCode(), 0);
  QTRY_COMPARE(raised, 1);
  QVERIFY(window->isVisible());
  QVERIFY(!window->isMinimized());
  QVERIFY(!std::filesystem::exists(dir.filePath(QStringLiteral("second.xml")).toStdString()));
  QTRY_VERIFY_WITH_TIMEOUT(!app->lists().refresh_worker().IsRunning(), 20000);
  qunsetenv("XDG_RUNTIME_DIR");
}

void WindowTest::TheLockDecidesWhichCopyRuns() {
  QTemporaryDir runtime;
  const QString name = runtime.filePath(QStringLiteral("kestrune-KESTRUNE"));
  QCOMPARE(SingleInstance::LockPath(name), name + QStringLiteral(".lock"));

  // A socket left behind by a copy that died: a bound socket file with nobody listening.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    UniqueFd stale(fd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = name.toUtf8();
    QVERIFY(static_cast<std::size_t>(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    QCOMPARE(::bind(stale.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  QVERIFY(QFile::exists(name));

  int raised = 0;
  auto first = std::make_unique<SingleInstance>(name);
  QVERIFY(first->Claim());
  QVERIFY(first->HoldsLock());
  QVERIFY(first->IsListening());  // the leftover was replaced
  first->OnBringToFront([&] { ++raised; });

  // Later copies find the lock taken: they neither run nor touch the first copy's socket.
  for (int copy = 1; copy <= 2; ++copy) {
    SingleInstance later(name);
    QVERIFY(!later.Claim());
    QVERIFY(!later.HoldsLock());
    QVERIFY(!later.IsListening());
    QTRY_COMPARE(raised, copy);
  }
  QVERIFY(first->IsListening());
  QVERIFY(QFile::exists(name));

  // Once the first copy has ended, the next one runs.
  first.reset();
  SingleInstance next(name);
  QVERIFY(next.Claim());
  QVERIFY(next.HoldsLock());
  QVERIFY(next.IsListening());
}

void WindowTest::OnlyOneOfCopiesStartedTogetherStays() {
  QTemporaryDir runtime;
  QTemporaryDir dir;
  constexpr int kCopies = 4;
  std::vector<std::unique_ptr<QProcess>> copies;
  std::vector<QString> settings;
  for (int i = 0; i < kCopies; ++i) {
    settings.push_back(dir.filePath(QStringLiteral("copy%1.xml").arg(i)));
    auto copy = std::make_unique<QProcess>();
    copy->setProcessEnvironment(ProgramEnvironment(runtime));
    copies.push_back(std::move(copy));
  }
  // Started back to back, before any of them has come far enough to take the socket.
  for (int i = 0; i < kCopies; ++i) {
    copies[i]->start(QStringLiteral(KESTRUNE_BINARY), {QStringLiteral("--settings"), settings[i]});
  }
  for (const auto& copy : copies) {
    QVERIFY(copy->waitForStarted(30000));
  }
  const auto ended = [&] {
    return std::count_if(copies.begin(), copies.end(),
                         [](const auto& copy) { return copy->state() == QProcess::NotRunning; });
  };
  QTRY_VERIFY_WITH_TIMEOUT(ended() == kCopies - 1, 90000);
  const auto stays = std::find_if(copies.begin(), copies.end(), [](const auto& copy) {
    return copy->state() != QProcess::NotRunning;
  });
  QVERIFY(stays != copies.end());
  for (const auto& copy : copies) {
    if (copy != *stays) {
      QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
      QCOMPARE(copy->exitCode(), 0);
    }
  }

  // A copy started later still finds the one that stays, which goes on running; none of the
  // copies that ended wrote settings.
  QProcess later;
  later.setProcessEnvironment(ProgramEnvironment(runtime));
  later.start(QStringLiteral(KESTRUNE_BINARY),
              {QStringLiteral("--settings"), dir.filePath(QStringLiteral("later.xml"))});
  QVERIFY(later.waitForFinished(30000));
  QCOMPARE(later.exitStatus(), QProcess::NormalExit);
  QCOMPARE(later.exitCode(), 0);
  QCOMPARE((*stays)->state(), QProcess::Running);
  for (int i = 0; i < kCopies; ++i) {
    if (copies[i] != *stays) {
      QVERIFY(!QFile::exists(settings[i]));
    }
  }
  QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("later.xml"))));
  (*stays)->kill();
  QVERIFY((*stays)->waitForFinished(30000));
}

void WindowTest::HelpAndVersionNeedNoDisplay() {
  struct Case {
    QStringList options;
    int exit_code;
    QByteArray output;
    QByteArray errors;
  };
  const QByteArray usage(kProgramUsage);
  const Case cases[] = {
      {{QStringLiteral("--version")},
       0,
       QByteArray("Kestrune ") + build_config::kProgramVersion + '\n',
       {}},
      {{QStringLiteral("--help")}, 0, usage, {}},
      {{QStringLiteral("-h")}, 0, usage, {}},
      {{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--help")},
       0,
       usage,
       {}},
      // A mistyped option is answered with the usage, as it is with a display.
      {{QStringLiteral("--setings"), QStringLiteral("x.xml")}, 2, {}, usage},
      {{QStringLiteral("--settings")}, 2, {}, usage},
      // Without them it would open the window: it says why it cannot.
      {{QStringLiteral("--settings"), QStringLiteral("x.xml")}, 1, {}, QByteArray(kNoDisplay)},
      {{QStringLiteral("-platform"), QStringLiteral("wayland")}, 1, {}, QByteArray(kNoDisplay)},
  };
  QCOMPARE(QString::fromStdString(ProgramVersionLine()), QStringLiteral("Kestrune 1.8"));
  for (const Case& c : cases) {
    // The desktop platform with no display to reach: making the application object would end
    // the program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KESTRUNE_BINARY), c.options);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), c.exit_code);
    QCOMPARE(program.readAllStandardOutput(), c.output);
    QCOMPARE(program.readAllStandardError(), c.errors);
  }
}

void WindowTest::BoxesWithoutCaptionShowTheProgramName() {
  NameTheApplication();
  // Boxes with an empty caption take the display name for their title bar.
  QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Kestrune"));
  QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.8"));
}

void WindowTest::BoxesStayInsideTheWindow_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("caption");
  const QString name(500, QLatin1Char('W'));
  QString words;
  for (int i = 0; i < 50; ++i) {
    words += QStringLiteral("Station%1 ").arg(i);
  }
  QTest::newRow("500-character name")
      << QStringLiteral("Delete \"%1\"?").arg(name) << QStringLiteral("Delete a feed");
  QTest::newRow("long title in words") << words << QStringLiteral("Error");
  QTest::newRow("long caption") << QStringLiteral("Short.") << name;
}

// A real box over a 432-pixel window is no wider than the window, and its text is wrapped, not
// cut: every line fits the label, the label fits the box.
void WindowTest::BoxesStayInsideTheWindow() {
  QFETCH(QString, text);
  QFETCH(QString, caption);
  QWidget owner;
  owner.resize(432, 576);
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  MessageBoxPrompter boxes;
  boxes.SetOwner(&owner);
  bool checked = false;
  WhenOpenThenClose<QMessageBox>([&](QMessageBox& box) {
    QTRY_VERIFY(box.isVisible());
    QVERIFY2(box.width() <= owner.width(), qPrintable(QString::number(box.width())));
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label != nullptr);
    QVERIFY(box.rect().contains(label->geometry()));
    // Qt wraps a label at blanks; what it cannot wrap must fit already.
    const QFontMetrics metrics(label->font());
    const int app = label->contentsRect().width();
    for (const QString& line : label->text().split(QLatin1Char('\n'))) {
      const QStringList pieces =
          label->wordWrap() ? line.split(QLatin1Char(' ')) : QStringList{line};
      for (const QString& piece : pieces) {
        QVERIFY2(metrics.horizontalAdvance(piece) <= app, qPrintable(piece));
      }
    }
    QVERIFY(!label->wordWrap() || label->height() >= label->heightForWidth(label->width()));
    if (const QString folder = qEnvironmentVariable("KESTRUNE_SCREENSHOTS"); !folder.isEmpty()) {
      QVERIFY(QDir().mkpath(folder));
      QString file = QStringLiteral("box-%1.png").arg(QLatin1String(QTest::currentDataTag()));
      QVERIFY(box.grab().save(QDir(folder).filePath(file.replace(QLatin1Char(' '), u'-'))));
    }
    // Nothing of the text is lost on the way.
    QCOMPARE(label->text().remove(QLatin1Char('\n')), QString(text).remove(QLatin1Char('\n')));
    checked = true;
  });
  boxes.Show({text.toStdString(), caption.toStdString(), BoxIcon::kQuestion, BoxButtons::kYesNo});
  QVERIFY(checked);
}

void WindowTest::MessagesAndTimersArriveOnTheWindowThread() {
  std::vector<std::pair<MessageId, std::string>> messages;
  std::vector<int> fired;
  QThread* const ui = QThread::currentThread();
  bool wrong_thread = false;
  EventLoopTarget target(
      [&](Message& message) {
        wrong_thread |= QThread::currentThread() != ui;
        const std::string* text = message.PayloadAs<std::string>();
        messages.emplace_back(message.id, text != nullptr ? *text : std::string());
      },
      [&](int id) {
        wrong_thread |= QThread::currentThread() != ui;
        fired.push_back(id);
      });
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      target.Post(MakeMessage(UM_PLAYER_PROGRESS, 0, i, std::to_string(i)));
    }
    target.Post(Message{UM_REFRESH_DONE, 0, 0, nullptr});
    target.SetTimer(1, std::chrono::milliseconds(5));
  });
  worker.join();
  QTRY_COMPARE(messages.size(), std::size_t{4});
  QCOMPARE(messages[0], (std::pair<MessageId, std::string>{UM_PLAYER_PROGRESS, "0"}));
  QCOMPARE(messages[2], (std::pair<MessageId, std::string>{UM_PLAYER_PROGRESS, "2"}));
  QCOMPARE(messages[3].first, UM_REFRESH_DONE);
  QTRY_VERIFY(fired.size() >= 2);  // it repeats until killed
  std::thread killer([&] { target.KillTimer(1); });
  killer.join();
  QTest::qWait(1);  // runs the queued kill
  const std::size_t after_kill = fired.size();
  QTest::qWait(30);
  QCOMPARE(fired.size(), after_kill);
  QVERIFY(std::all_of(fired.begin(), fired.end(), [](int id) { return id == 1; }));
  QVERIFY(!wrong_thread);
}

void WindowTest::InhibitionFollowsThePlayer() {
  int acquired = 0;
  int released = 0;
  SleepInhibitor inhibitor(std::make_unique<FakeInhibit>(acquired, released));
  std::thread session([&] {
    for (int i = 0; i < 5; ++i) {
      inhibitor.Touch();
    }
  });
  session.join();
  QTRY_VERIFY(inhibitor.Held());
  QCOMPARE(acquired, 1);
  inhibitor.Touch();
  QCoreApplication::processEvents();
  QCOMPARE(acquired, 1);
  inhibitor.Release();
  QCOMPARE(released, 1);
  QVERIFY(!inhibitor.Held());

  // A touch whose request is still queued when the player stops takes nothing.
  inhibitor.Touch();
  inhibitor.Release();
  QCoreApplication::processEvents();
  QVERIFY(!inhibitor.Held());
  QCOMPARE(acquired, 1);
  QCOMPARE(released, 1);
}

}  // namespace kestrune

QTEST_MAIN(kestrune::WindowTest)
#include "window_test.moc"
