// The window with a directory that never answers (both kinds): it stays responsive, the list
// screen shows "Searching... One moment, please" and Back closes it at once. And the window with
// the community directory's stand-in: first-start favorites, start-up refresh, search screens and
// their pages when stations the player cannot play are left out, a community station's
// properties, About and the click counted when a station starts.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <memory>

#include "app/screens/about_screen.h"
#include "app/screens/list_screen.h"
#include "app/screens/news_screen.h"
#include "app/screens/search_screen.h"
#include "app/screens/station_properties_screen.h"
#include "app/screens/station_screen_ids.h"
#include "app/services/directory_errand.h"
#include "app/services/directory_lists.h"
#include "app/window/favorites_list.h"
#include "platform/atomic_file.h"
#include "platform/recording_message_target.h"
#include "platform/unique_fd.h"
#include "scoped_environment.h"
#include "screen_test_fixture.h"
#include "test_bed.h"
#include "test_bed_support.h"

namespace kestrune {

using namespace station_screen;

namespace {

// What the issue of a frozen window asks: a posted call is answered within this.
constexpr int kResponsiveMs = 200;
// Back and Close act within this, whatever the directory does.
constexpr int kBackMs = 1000;

// Accepts connections (the kernel does, into the backlog) and never answers.
struct SilentServer {
  UniqueFd fd{::socket(AF_INET, SOCK_STREAM, 0)};
  std::uint16_t port = 0;

  SilentServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd.Get(), 16) == 0 &&
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
  }
};

bool Enabled(ScreenDialog& screen, int id) {
  screen.PrepareMenu();
  const QAction* action = FindCommand(screen.menu(), id);
  return action != nullptr && action->isEnabled();
}

// The properties of the station `name` of `list`, opened by its View command: the codec the
// directory lists beside the bit rate, named for a screen reader and reached by Tab from the bit
// rate, and no SHOUTcast row (the community directory lists none).
void ShowProperties(ListScreen& list, const char* name) {
  std::optional<int> index;
  for (std::uint32_t i = 0; i < list.request().stations->Count(); ++i) {
    if (list.request().stations->At(i)->name() == name) {
      index = static_cast<int>(i);
    }
  }
  QVERIFY2(index.has_value(), name);
  auto* radio = qobject_cast<QAbstractButton*>(list.Control(kFirstRadio + *index));
  QVERIFY(radio != nullptr);
  radio->click();
  bool shown = false;
  WhenOpenThenClose<StationPropertiesScreen>([&](StationPropertiesScreen& screen) {
    shown = true;
    const auto field = [&](int id) { return qobject_cast<QLineEdit*>(screen.Control(id)); };
    QCOMPARE(field(kNameField)->text(), QString::fromUtf8(name));
    QVERIFY(field(kCodecField) != nullptr);
    QCOMPARE(field(kCodecField)->text(), QStringLiteral("AAC+"));
    QCOMPARE(field(kBitrateField)->text(), QStringLiteral("48"));
    QVERIFY(screen.Control(kShoutcastField) == nullptr);
    CheckNamedRole(field(kCodecField), QAccessible::EditableText);
    QCOMPARE(QAccessible::queryAccessibleInterface(field(kCodecField))->text(QAccessible::Name),
             QStringLiteral("Codec"));
    CheckAndSave(screen, ScreenshotFile("community-properties"));
    field(kBitrateField)->setFocus();
    QTest::keyClick(field(kBitrateField), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field(kCodecField));
    screen.RunCommand(command::kBack);
  });
  list.RunCommand(kView);
  QVERIFY(shown);
}

}  // namespace

class CommunityScreensTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void init() { prompter_.Reset(); }
  void NeverAnsweringDirectoryFreezesNothing_data();
  void NeverAnsweringDirectoryFreezesNothing();
  void FirstStartTakesTheMostVotedStations();
  void PicksComeAtTheFirstStartThatReachesTheDirectory();
  void RefreshSearchAboutAndClick();
  void LateAnswerIsDropped();
  void AFullPageStillTurns_data();
  void AFullPageStillTurns();

 private:
  // The main window on `directory`; with settings, two favorites (the bed's Texas Country under
  // an old name, and one of the user's own), else a first start.
  std::unique_ptr<WindowSetup> Open(const std::string& directory, bool with_settings,
                                    HttpTimeouts timeouts = ShortTimeouts());
  static void Close(WindowSetup& setup) { CloseWindow(*setup.app); }

  std::unique_ptr<testbed::TestBed> bed_;
  std::unique_ptr<testbed::ScopedEnvironment> trust_;
  ScriptedPrompter prompter_;
};

void CommunityScreensTest::initTestCase() {
  StartPlayingTestBed(bed_);
  trust_ = std::make_unique<testbed::ScopedEnvironment>("SSL_CERT_FILE", bed_->CaFile().string());
}

void CommunityScreensTest::cleanupTestCase() {
  trust_.reset();
  bed_.reset();
}

std::unique_ptr<WindowSetup> CommunityScreensTest::Open(const std::string& directory,
                                                        bool with_settings, HttpTimeouts timeouts) {
  std::optional<Favorites> favorites;
  if (with_settings) {
    favorites = Favorites{{"Old name", bed_->Url("/texas-country")},
                          {"My own", "http://127.0.0.1:9/my-own"}};
  }
  return OpenWindow(favorites, directory, prompter_, QSize(240, 320), timeouts);
}

void CommunityScreensTest::NeverAnsweringDirectoryFreezesNothing_data() {
  QTest::addColumn<bool>("community");
  QTest::newRow("directory service") << false;
  QTest::newRow("community directory") << true;
}

void CommunityScreensTest::NeverAnsweringDirectoryFreezesNothing() {
  QFETCH(bool, community);
  SilentServer silent;
  QVERIFY(silent.port != 0);
  const std::string host = "127.0.0.1:" + std::to_string(silent.port);
  // The usual time-outs: the requests would hang for 30 s and more.
  auto setup = Open(community ? "community=https://" + host : host, true, HttpTimeouts{});
  MainWindow& window = *setup->window;
  bool listed = false;
  QElapsedTimer back;
  // The longest time the event loop left a 10 ms timer waiting, from the search on.
  QElapsedTimer clock;
  qint64 last_tick = -1;
  qint64 longest_gap = 0;
  QTimer ticker;
  ticker.setInterval(10);
  connect(&ticker, &QTimer::timeout, &ticker, [&] {
    const qint64 now = clock.elapsed();
    if (last_tick >= 0) {
      longest_gap = std::max(longest_gap, now - last_tick);
    }
    last_tick = now;
  });
  WhenOpenThenClose<SearchScreen>([&](SearchScreen& search) {
    clock.start();
    last_tick = 0;
    ticker.start();
    WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
      listed = true;
      QTRY_VERIFY_WITH_TIMEOUT(list.searching(), kWaitMs);
      QCOMPARE(list.page_label().text(), QStringLiteral("Searching... One moment, please"));
      // Laid out whole: visible, as high as its text, inside the content.
      QVERIFY(list.page_label().isVisible());
      QVERIFY(list.page_label().height() >= list.page_label().sizeHint().height());
      QVERIFY(list.pane().content().height() >= list.page_label().geometry().bottom());
      CheckAndSave(list, ScreenshotFile(community ? "searching-community" : "searching-service"));
      // The event loop runs while the request hangs, and ran all along.
      for (int i = 0; i < 5; ++i) {
        bool answered = false;
        QMetaObject::invokeMethod(
            &list, [&answered] { answered = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(answered, kResponsiveMs);
      }
      QTest::qWait(500);
      QVERIFY(list.searching());
      QVERIFY2(longest_gap < kResponsiveMs, qPrintable(QString::number(longest_gap)));
      back.start();
      list.RunCommand(command::kBack);
    });
    search.RunCommand(kSearch);
  });
  window.RunCommand(command::kSearchShoutcast);
  QVERIFY(listed);
  QVERIFY(back.isValid());
  QVERIFY2(back.elapsed() < kBackMs, qPrintable(QString::number(back.elapsed())));
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  QElapsedTimer close;
  close.start();
  Close(*setup);
  setup->app.reset();  // joins the refresh worker, cancelled by the close
  setup->services.reset();
  QVERIFY2(close.elapsed() < 5 * kBackMs, qPrintable(QString::number(close.elapsed())));
}

void CommunityScreensTest::FirstStartTakesTheMostVotedStations() {
  auto setup = Open("community=" + bed_->CommunityServer(), false);
  MainWindow& window = *setup->window;
  KestruneApp& app = *setup->app;
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), kWaitMs);
  QCOMPARE(app.settings().Count(), 4u);
  // The most voted the player plays (the very most voted is HLS), an AAC one among them.
  QCOMPARE(app.settings().At(0)->name(), OptionalText("Lakeside Express"));
  QCOMPARE(app.settings().At(2)->name(), OptionalText("Neon Stream"));
  QCOMPARE(app.settings().At(2)->codec(), OptionalText("AAC"));
  QCOMPARE(window.favorites_list().count(), 4);
  QVERIFY(prompter_.shown.empty());
  Close(*setup);

  // Unreachable: no favorites and no box.
  SilentServer refusing;
  const std::uint16_t dead = refusing.port;
  refusing.fd = UniqueFd();  // closed: connections are refused
  auto offline = Open("community=https://127.0.0.1:" + std::to_string(dead), false);
  QTRY_VERIFY_WITH_TIMEOUT(!offline->app->lists().refresh_worker().IsRunning(), kWaitMs);
  QCOMPARE(offline->app->settings().Count(), 0u);
  QVERIFY(prompter_.shown.empty());
  Close(*offline);
}

// A first start without network keeps no favorites; every start after it with none asks for the
// picks again until they come once. From then on an empty list stays empty, as the user left it;
// so does one emptied from a file of an earlier build, which held stations and no mark.
void CommunityScreensTest::PicksComeAtTheFirstStartThatReachesTheDirectory() {
  SilentServer refusing;
  const std::uint16_t dead = refusing.port;
  refusing.fd = UniqueFd();  // closed: connections are refused
  const std::string online = "community=" + bed_->CommunityServer();
  const std::string offline = "community=https://127.0.0.1:" + std::to_string(dead);
  QTemporaryDir dirs[2];
  WriteSettings(SettingsIn(dirs[1]), {{"Texas Country", bed_->Url("/texas-country")}});
  const struct {
    const char* start;
    int dir;
    bool online;
    int asked;                // picks the start asks for
    std::uint32_t favorites;  // after the start-up refresh
    bool emptied;             // the user deletes every favorite before closing
    bool marked;              // the saved file says the picks were taken
  } starts[] = {
      {"first start, offline", 0, false, 4, 0, false, false},
      {"offline again", 0, false, 4, 0, false, false},
      {"online at last", 0, true, 4, 4, true, true},
      {"emptied by the user", 0, true, 0, 0, false, true},
      {"earlier build's file", 1, true, 0, 1, true, true},
      {"emptied earlier build's file", 1, true, 0, 0, false, true},
  };
  for (const auto& s : starts) {
    const std::filesystem::path file = SettingsIn(dirs[s.dir]);
    AppServices services(file, s.online ? online : offline, ShortTimeouts());
    QVERIFY2(services.first_start_picks() == s.asked, s.start);
    RecordingMessageTarget target;
    DirectoryLists lists(services, target);
    lists.StartFirstRefresh();
    std::optional<Message> done =
        target.WaitFor(UM_REFRESH_DONE, std::chrono::milliseconds(kWaitMs));
    QVERIFY2(done, s.start);
    lists.OnMessage(*done);
    QVERIFY2(services.settings().Count() == s.favorites, s.start);
    if (s.emptied) {
      services.settings().ClearFavorites();
    }
    lists.ShutDown();
    QVERIFY2(services.Save().saved, s.start);
    const std::optional<std::string> saved = ReadWholeFile(file);
    QVERIFY2(saved, s.start);
    QVERIFY2((saved->find("<firstpicks>taken</firstpicks>") != std::string::npos) == s.marked,
             s.start);
  }

  // A damaged file falls back on the defaults, which with this directory are its picks.
  QTemporaryDir damaged;
  { std::ofstream(SettingsIn(damaged)) << "<kestrune><stations><station>"; }
  AppServices services(SettingsIn(damaged), online, ShortTimeouts());
  QVERIFY(services.unreadable());
  QCOMPARE(services.settings().Count(), 0u);
  QCOMPARE(services.first_start_picks(), 4);
}

void CommunityScreensTest::RefreshSearchAboutAndClick() {
  auto setup = Open("community=" + bed_->CommunityServer(), true);
  MainWindow& window = *setup->window;
  KestruneApp& app = *setup->app;
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), kWaitMs);
  // The known favorite is refreshed; the unknown one stays as it was, and no box says so.
  QCOMPARE(app.settings().At(0)->name(), OptionalText("Texas Country"));
  QCOMPARE(app.settings().At(0)->rating(), 5);
  QCOMPARE(app.settings().At(1)->name(), OptionalText("My own"));
  QVERIFY(prompter_.shown.empty());
  QVERIFY(app.lists().genres());
  QVERIFY(app.lists().genres()->Count() > 0);
  // One search item (both would send the same request) and no news item: the directory has no
  // SHOUTcast stations and publishes no news.
  window.PrepareMenu();
  QStringList shown;
  for (QAction* action : window.file_menu().actions()) {
    shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  QCOMPARE(shown, (QStringList{QStringLiteral("Start player"), QStringLiteral("Search stations"),
                               QStringLiteral("Favorites"), QStringLiteral("Add station by URL"),
                               QStringLiteral("Share with a friend"), QStringLiteral("About"),
                               QStringLiteral("-"), QStringLiteral("Close")}));
  QCOMPARE(FindCommand(window.file_menu(), command::kSearchOther)->text(),
           QStringLiteral("Search stations"));

  bool listed = false;
  WhenOpenThenClose<SearchScreen>([&](SearchScreen& search) {
    QVERIFY(search.powered_by().isHidden());  // no SHOUTcast credit for community stations
    CheckAndSave(search, ScreenshotFile("community-search"));
    WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
      listed = true;
      QTRY_VERIFY_WITH_TIMEOUT(list.first_page_done(), kWaitMs);
      QCOMPARE(list.page_label().text(), QStringLiteral("PAGE #1"));
      // 20 listed, three of them HLS or FLAC: the page was full, so there may be a next one.
      QCOMPARE(list.request().stations->Count(), 17u);
      QVERIFY(Enabled(list, kNextResults));
      QVERIFY(list.Control(kFirstPicture) == nullptr);  // no SHOUTcast picture
      CheckAndSave(list, ScreenshotFile("community-results"));
      ShowProperties(list, "Prairie Stream");
      list.RunCommand(kNextResults);
      QTRY_VERIFY_WITH_TIMEOUT(!list.searching(), kWaitMs);
      QCOMPARE(list.page_label().text(), QStringLiteral("PAGE #2"));
      list.RunCommand(command::kBack);
    });
    search.RunCommand(kSearch);
  });
  window.RunCommand(command::kSearchShoutcast);
  QVERIFY(listed);

  WhenOpenThenClose<AboutScreen>([&](AboutScreen& about) {
    const QString server =
        QString::fromStdString(bed_->CommunityServer().substr(std::string("https://").size()));
    QCOMPARE(about.identity_line().text(), QStringLiteral("Station directory: ") + server);
    about.RunCommand(command::kBack);
  });
  window.RunCommand(command::kAbout);

  // The hot picks come from a worker, then open: of the 20 most voted, those the player plays.
  bool picked = false;
  WhenOpenThenClose<ListScreen>([&](ListScreen& picks) {
    picked = true;
    QCOMPARE(picks.windowTitle(), QStringLiteral("Picks of the month"));
    QCOMPARE(picks.request().stations->Count(), 17u);
    QCOMPARE(picks.request().stations->At(0)->name(), OptionalText("Lakeside Express"));
    picks.RunCommand(command::kBack);
  });
  window.RunCommand(command::kHotPicks);
  QCOMPARE(window.message_text(), QStringLiteral("Searching... One moment, please"));
  QTRY_VERIFY_WITH_TIMEOUT(picked, kWaitMs);
  QVERIFY(window.message_text().isEmpty());

  // No news from this directory, whatever an earlier run kept; what it kept stays.
  app.settings().SetLastNews("1. Kept from the directory service\r\n\r\n");
  WhenOpenThenClose<NewsScreen>([&](NewsScreen& news) {
    QCOMPARE(news.news_text().text(), QStringLiteral("No news available."));
    news.RunCommand(command::kBack);
  });
  window.RunCommand(command::kLastNews);
  QCOMPARE(app.settings().LastNews(), OptionalText("1. Kept from the directory service\r\n\r\n"));

  // Playing the refreshed favorite counts a click for it.
  window.favorites_list().setCurrentRow(0);
  window.RunCommand(command::kStartPlayer);
  QTRY_COMPARE_WITH_TIMEOUT(bed_->Community().Clicks("00000000-6b2e-4c1d-9a57-kestrune0000"),
                            std::int64_t{1}, kWaitMs);
  Close(*setup);
}

void CommunityScreensTest::LateAnswerIsDropped() {
  AppServices services(std::nullopt, "community=" + bed_->CommunityServer(), ShortTimeouts());
  QObject receiver;
  for (const bool leave : {false, true}) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int answers = 0;
    {
      DirectoryErrand errand(services, receiver);
      QVERIFY(errand.Start<int>(
          [released](StationDirectory&, const DirectoryClient&) {
            released.wait();
            return 7;
          },
          [&answers](int value) { answers += value; }));
      QVERIFY(errand.Running());
      if (!leave) {
        release.set_value();
        QTRY_COMPARE_WITH_TIMEOUT(answers, 7, kWaitMs);
        QVERIFY(!errand.Running());
      }
    }  // leaving: the screen that asked has gone before the answer
    if (leave) {
      release.set_value();
      QVERIFY(services.errands().WaitIdle(std::chrono::milliseconds(kWaitMs)));
      QCoreApplication::processEvents();
      QTest::qWait(50);
      QCOMPARE(answers, 0);
    }
  }
}

// A first page the directory filled shows its number and Next however few of its stations are
// shown: none when all 20 are HLS; 19 when two entries share one address (the list holds an
// address once: the first, most voted one). The page after it has the one left.
void CommunityScreensTest::AFullPageStillTurns_data() {
  QTest::addColumn<bool>("shared");
  QTest::addColumn<QStringList>("first_page");
  QTest::newRow("every station HLS") << false << QStringList();
  QStringList shown;
  for (int i = 0; i < 20; ++i) {
    if (i != 6) {
      shown << QStringLiteral("Live %1").arg(i);
    }
  }
  QTest::newRow("two entries at one address") << true << shown;
}

void CommunityScreensTest::AFullPageStillTurns() {
  QFETCH(bool, shared);
  QFETCH(QStringList, first_page);
  testbed::TestBedConfig config = testbed::DefaultTestBedConfig();
  config.community_catalogue_text.clear();
  for (int i = 0; i < 20; ++i) {
    // Most voted first; with `shared`, the seventh plays from the sixth's address.
    const std::string address =
        "http://{host}/catalogue/live-" + std::to_string(shared && i == 6 ? 5 : i);
    config.community_catalogue_text +=
        "[station]\nuuid=live-" + std::to_string(i) + "\nname=Live " + std::to_string(i) +
        "\nurl=" + (shared ? address : "http://{host}/hls/" + std::to_string(i) + ".m3u8") +
        "\ncodec=" + (shared ? "MP3" : "AAC\nhls=1") + "\nvotes=" + std::to_string(100 - i) +
        "\nlastcheckok=1\n";
  }
  config.community_catalogue_text +=
      "[station]\nuuid=mp3\nname=Plain Radio\nurl=http://{host}/texas-country\ncodec=MP3\n"
      "votes=1\nlastcheckok=1\n";
  std::unique_ptr<testbed::TestBed> full_bed;
  StartTestBed(full_bed, config);
  QVERIFY(full_bed != nullptr);
  testbed::ScopedEnvironment trust("SSL_CERT_FILE", full_bed->CaFile().string());
  auto setup = Open("community=" + full_bed->CommunityServer(), true);
  MainWindow& window = *setup->window;
  QTRY_VERIFY_WITH_TIMEOUT(!setup->app->lists().refresh_worker().IsRunning(), kWaitMs);
  const auto names = [](ListScreen& list) {
    QStringList names;
    for (std::uint32_t i = 0; i < list.request().stations->Count(); ++i) {
      names << QString::fromStdString(list.request().stations->At(i)->name().value_or(""));
    }
    return names;
  };
  bool listed = false;
  WhenOpenThenClose<SearchScreen>([&](SearchScreen& search) {
    WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
      listed = true;
      QTRY_VERIFY_WITH_TIMEOUT(list.first_page_done(), kWaitMs);
      QCOMPARE(names(list), first_page);
      QCOMPARE(list.page_label().text(), QStringLiteral("PAGE #1"));
      QVERIFY(Enabled(list, kNextResults));
      list.RunCommand(kNextResults);
      QTRY_VERIFY_WITH_TIMEOUT(!list.searching(), kWaitMs);
      QCOMPARE(list.page_label().text(), QStringLiteral("PAGE #2"));
      QCOMPARE(names(list), QStringList{QStringLiteral("Plain Radio")});
      QVERIFY(!Enabled(list, kNextResults));
      list.RunCommand(command::kBack);
    });
    search.RunCommand(kSearch);
  });
  window.RunCommand(command::kSearchOther);
  QVERIFY(listed);
  Close(*setup);
}

}  // namespace kestrune

QTEST_MAIN(kestrune::CommunityScreensTest)
#include "community_screens_test.moc"
