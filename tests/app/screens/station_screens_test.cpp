// The station screens against the test bed (directory and stations): the search and its pages,
// the favorites with selection, deletion and duplicates, the hot picks with a test play that
// adds, the view-and-test screen's progress, minute, stop and failures, the main window's four
// commands, the scroll position across a rotation, keys, accessibility, and screenshots.

#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <optional>

#include "app/kit/screen_ids.h"
#include "app/screens/chooser_dialog.h"
#include "app/screens/list_screen.h"
#include "app/screens/search_screen.h"
#include "app/screens/station_properties_screen.h"
#include "app/screens/station_screen_ids.h"
#include "app/screens/view_test_screen.h"
#include "app/window/favorites_list.h"
#include "app/window/play_button.h"
#include "screen_test_fixture.h"
#include "test_bed.h"
#include "test_bed_support.h"

namespace kestrune {

using namespace station_screen;
using namespace std::chrono_literals;

namespace {

// Longer than kWaitMs: test plays start real streams that buffer first. A bound, never a
// measured time.
constexpr int kStationWaitMs = 30000;

// The parameters of the last search request the test bed received.
std::map<std::string, std::string> LastSearch(const testbed::TestBed& bed) {
  // Walks the recorded requests in order and rebuilds the map at each match, so the newest
  // "Search1.php" request wins. With no search recorded the map is empty, and a caller's
  // params.at() would then throw instead of failing a comparison.
  std::map<std::string, std::string> params;
  for (const testbed::RecordedRequest& request : bed.DirectoryRequests()) {
    if (request.path.ends_with("Search1.php")) {
      // Without this, a parameter sent by an earlier search but left out of a later one would
      // linger. A search with genre "Talk" followed by one without a genre would still seem to
      // send "Talk".
      params.clear();
      for (const auto& [name, value] : request.params) {
        params[name] = value;
      }
    }
  }
  return params;
}

// Counts the ids from first up to first + count - 1 that have a control. A gap does not end the
// count, and a hidden control counts too. Callers look at a wider range than they expect to be
// filled, so that controls left over from an earlier page or a deleted station show up in the
// number.
int CountControls(const ScreenDialog& screen, int first, int count) {
  int found = 0;
  for (int i = 0; i < count; ++i) {
    found += screen.Control(first + i) != nullptr ? 1 : 0;
  }
  return found;
}

// The menu is prepared first because the state of its commands is read straight afterwards. A
// command that is not in the menu gives false as well, so !Enabled() cannot tell greyed from
// absent; tests that need the difference call FindCommand and compare with nullptr.
bool Enabled(ScreenDialog& screen, int id) {
  screen.PrepareMenu();
  const QAction* action = FindCommand(screen.menu(), id);
  return action != nullptr && action->isEnabled();
}

QString FieldText(const ViewTestScreen& screen, int id) {
  return screen.Field(id).text();
}

}  // namespace

// Qt Test runs the private slots as test functions. initTestCase and cleanupTestCase frame the
// whole run, while init and cleanup frame each test function and each of its data rows. The test
// bed is shared by the tests, so its recorded requests pile up until a test clears them; the
// prompter starts afresh each time. Tests either drive the screens through the main window's
// commands or build a screen directly on the stack.
class StationScreensTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();
  void ShoutcastSearchPagesToTheShortLastPage();
  void FailedPageChangeKeepsTheLabel();
  void OtherSearchSendsTrimmedTextAndGenre();
  void SearchWithoutGenresOffersAllGenresOnly();
  // Qt Test calls a slot ending in _data to fill the table for the slot of the same name, and does
  // not count it as a test of its own.
  void FavoritesCheckTheSelectedStation_data();
  void FavoritesCheckTheSelectedStation();
  void DeletingTheOnlyFavoriteStopsThePlayerAndGreys();
  void AddingAddsOnceAndSaysSoForADuplicate();
  void HotPicksTestPlayThatEndsInYesAdds();
  void HotPicksEmptySaysSo();
  void TestPlayShowsProgressTitleAndStatus();
  void StopBeforeTheMinuteCancelsTheTimer();
  void MinuteOverAnsweredNoAddsNothing();
  void MinuteEndingDuringTheAddQuestionStacksNoBox_data();
  void MinuteEndingDuringTheAddQuestionStacksNoBox();
  void StationAnswering404LeavesStatusEmpty();
  void BadAddressIsRefused();
  void PropertiesShowTheStation();
  void RotationKeepsThePositionPerMille();
  void UpAndDownMoveOneStation();
  void DeletingRenumbersTheStationsBelow();
  void TestScreenGoesBackToTheTopOnRotation();
  void WheelKeysAndBarScroll();
  void KeysAndAccessibleNames();
  void FocusReturnsAfterTwoScreensClose();
  void GenresWithAmpersandsShowAsTyped();
  void ChooserIsSizedInTheScreensDialogUnits();
  void Screenshots_data();
  void Screenshots();

 private:
  // Services with these favorites (name, bed path) and a main window whose refresh has ended.
  std::unique_ptr<WindowSetup> Open(const Favorites& favorites, QSize size = QSize(240, 320));
  // The path is relative to the test bed. Genre, bitrate, reliability and rating are fixed values,
  // so tests compare against them literally, as with the reliability of 90.
  StationRecord Station(const std::string& name, const std::string& path, bool shoutcast) const;
  static void Close(WindowSetup& setup) { CloseWindow(*setup.app); }

  // Held by pointer because it is made in initTestCase and given up in cleanupTestCase, not with
  // the test object.
  std::unique_ptr<testbed::TestBed> bed_;
  // Stands in for the message boxes. A test puts the replies into `answers` in the order the
  // questions will come, and reads from `shown` which boxes were asked for.
  ScriptedPrompter prompter_;
};

void StationScreensTest::initTestCase() {
  StartPlayingTestBed(bed_);
}

void StationScreensTest::cleanupTestCase() {
  bed_.reset();
}

void StationScreensTest::init() {
  // Answers left unused and boxes recorded by one test must not reach the next, since many tests
  // compare the exact number of boxes shown.
  prompter_.Reset();
}

void StationScreensTest::cleanup() {
  // The period is static and outlives the screens, so a minute shortened to 1000 or 1500 ms would
  // carry over into the next test. Qt Test calls cleanup after a failed test as well, so the reset
  // does not depend on the test reaching its end. Tests that set no period of their own rely on
  // it.
  ViewTestScreen::SetTestPlayPeriodForTests(0ms);
}

// Favorites come in with paths relative to the test bed and are turned into full addresses here.
// The window is returned only after the refresh worker has been waited for, so a late refresh does
// not change the lists under the test.
std::unique_ptr<WindowSetup> StationScreensTest::Open(const Favorites& favorites, QSize size) {
  Favorites stations;
  for (const auto& [name, path] : favorites) {
    stations.emplace_back(name, bed_->Url(path));
  }
  auto setup = OpenWindow(stations, bed_->HostPort(), prompter_, size);
  // The QTRY macros leave the enclosing function with a plain `return;`, which does not compile in
  // a function that returns a pointer. The lambda gives them a void function to leave. After a
  // timeout the test is marked as failed, but Open still goes on and returns the window.
  [&] {
    QTRY_VERIFY_WITH_TIMEOUT(!setup->app->lists().refresh_worker().IsRunning(), kStationWaitMs);
  }();
  // Boxes raised while the window opened or refreshed do not belong to the test, which counts its
  // own from zero.
  prompter_.shown.clear();
  return setup;
}

StationRecord StationScreensTest::Station(const std::string& name, const std::string& path,
                                          bool shoutcast) const {
  StationFields fields;
  fields.name = name;
  fields.url = bed_->Url(path);
  fields.genre = "Test";
  fields.bitrate = 128;
  fields.reliability = 90;
  fields.rating = 4;
  fields.shoutcast = shoutcast;
  return StationRecord(fields);
}

// The screens are modal: the command that opens one returns after it has closed. Each handler is
// therefore registered before its command runs, and works while the screen is open. Here the
// handlers nest: the search screen's handler registers the list's handler and then starts the
// search.
void StationScreensTest::ShoutcastSearchPagesToTheShortLastPage() {
  auto setup = Open({{"Texas Country", "/texas-country"}});
  MainWindow& window = *setup->window;
  KestruneApp& app = *setup->app;
  QVERIFY(app.lists().genres().has_value());
  // Drops the requests made while the window opened, so that LastSearch sees this test's searches.
  bed_->ClearRequests();
  // A failed check inside a handler leaves the handler alone, and a handler that never runs checks
  // nothing. The two flags, tested at the end, make sure that both screens really opened.
  bool searched = false;
  bool listed = false;
  WhenOpenThenClose<SearchScreen>([&](SearchScreen& search) {
    searched = true;
    QCOMPARE(search.windowTitle(), QStringLiteral("Search for stations"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Search for stations"));
    QVERIFY(search.shoutcast());
    QVERIFY(!search.powered_by().isHidden());
    QCOMPARE(search.powered_by().text(), QStringLiteral("Powered by SHOUTcast(TM)"));
    // "All genres" and the test bed's eight genres, "All genres" checked.
    QCOMPARE(search.genre_buttons().size(), std::size_t{9});
    QCOMPARE(search.genre_buttons()[0]->text(), QStringLiteral("All genres"));
    QVERIFY(search.genre_buttons()[0]->isChecked());
    QCOMPARE(search.genre_buttons()[8]->text(), QStringLiteral("Caf\u00e9 Lounge"));
    // Genre buttons take the ids from kFirstRadio on by their index, the same scheme the list
    // screen uses for its stations. With nine buttons the last one is kFirstRadio + 8.
    QCOMPARE(search.Control(kFirstRadio + 8), search.genre_buttons()[8]);
    WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
      listed = true;
      QCOMPARE(list.windowTitle(), QStringLiteral("Search"));
      QCOMPARE(window.windowTitle(), QStringLiteral("Search"));
      // The list opens before its first page has come, so nothing about the stations can be
      // checked until this holds.
      QTRY_VERIFY_WITH_TIMEOUT(list.first_page_done(), kStationWaitMs);
      // Neither words nor genre are sent; page 1 of the SHOUTcast stations.
      const auto params = LastSearch(*bed_);
      QCOMPARE(params.count("search"), std::size_t{0});
      QCOMPARE(params.count("genre"), std::size_t{0});
      QCOMPARE(params.at("page"), std::string("1"));
      QCOMPARE(params.at("server"), std::string("shoutcast"));
      QCOMPARE(params.at("encoding"), std::string("audio/mpeg"));
      QCOMPARE(list.page_label().text(), QStringLiteral("PAGE #1"));
      // A full page is 20 stations. Looking at 40 ids would reveal a station too many, and
      // likewise for the pictures, reliability lines and separators below. As these are SHOUTcast
      // stations, each of the 20 has a picture.
      QCOMPARE(CountControls(list, kFirstRadio, 40), 20);
      QCOMPARE(CountControls(list, kFirstPicture, 40), 20);
      QCOMPARE(CountControls(list, kFirstReliability, 40), 20);
      QCOMPARE(CountControls(list, kFirstSeparator, 40), 20);
      QCOMPARE(list.CheckedIndex(), std::optional<int>(0));
      // The expected text is built from the record the list itself received, so the test does not
      // depend on the figures the directory gives for that station.
      const StationRecord& first = *list.request().stations->At(0);
      QCOMPARE(static_cast<QLabel*>(list.Control(kFirstReliability))->text(),
               QStringLiteral("Reliability: %1, Raiting: %2")
                   .arg(first.reliability())
                   .arg(first.rating()));
      QVERIFY(Enabled(list, kNextResults));
      QVERIFY(!Enabled(list, kPreviousResults));
      QVERIFY(Enabled(list, kViewAndAddResult));

      // The command starts the request and returns; the page comes later. Until searching() turns
      // false, the label, the controls and the menu are not those of the new page.
      list.RunCommand(kNextResults);
      QTRY_VERIFY_WITH_TIMEOUT(!list.searching(), kStationWaitMs);
      QCOMPARE(list.page(), 2);
      QCOMPARE(LastSearch(*bed_).at("page"), std::string("2"));
      QCOMPARE(list.page_label().text(), QStringLiteral("PAGE #2"));
      QCOMPARE(CountControls(list, kFirstRadio, 40), 20);
      QVERIFY(Enabled(list, kPreviousResults));

      // 45 SHOUTcast stations: the third page holds 5, and there is no next one.
      list.RunCommand(kNextResults);
      QTRY_VERIFY_WITH_TIMEOUT(!list.searching(), kStationWaitMs);
      QCOMPARE(list.page_label().text(), QStringLiteral("PAGE #3"));
      // 45 stations make pages of 20, 20 and 5. Finding 5 among 40 ids also proves that the 15
      // surplus buttons of the previous page are gone.
      QCOMPARE(CountControls(list, kFirstRadio, 40), 5);
      QVERIFY(!Enabled(list, kNextResults));
      QVERIFY(Enabled(list, kPreviousResults));

      // Paging back from the short page has to build the full 20 controls again, not just change
      // the page number.
      list.RunCommand(kPreviousResults);
      QTRY_VERIFY_WITH_TIMEOUT(!list.searching(), kStationWaitMs);
      QCOMPARE(list.page(), 2);
      QCOMPARE(CountControls(list, kFirstRadio, 40), 20);
      QVERIFY(prompter_.shown.empty());
      list.RunCommand(command::kBack);
    });
    // Returns once the list has closed, which the handler above does with kBack. The handler must
    // be in place by now, or nobody would close the list.
    search.RunCommand(kSearch);
  });
  // Runs the whole chain: search screen, list, and back. When it returns, both screens are closed
  // and the flags can be tested.
  window.RunCommand(command::kSearchShoutcast);
  QVERIFY(searched);
  QVERIFY(listed);
  // The search screen closed with the list; the main window has its own title again.
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune"));
  QVERIFY(window.message_text().isEmpty());
  Close(*setup);
}

// Builds the list screen directly instead of through the search screen, so the test keeps its own
// hold on the station list and on the services. The first page must succeed before the requests
// are made to fail, otherwise this would test a failed first search and not a failed page change.
void StationScreensTest::FailedPageChangeKeepsTheLabel() {
  auto setup = Open({});
  // The request carries a pointer to this list and the screen fills it. It is declared before the
  // screen so that it is destroyed after it.
  StationList results;
  ListScreenRequest request;
  request.kind = ListKind::kShoutcastResults;
  request.search_text = "";
  request.genre = "All genres";
  request.stations = &results;
  ListScreen list(setup->app->commands().StationScreens(*setup->window), *setup->window,
                  std::move(request));
  QCOMPARE(list.page_label().text(), QStringLiteral("Searching... One moment, please"));
  list.show();
  QTRY_VERIFY_WITH_TIMEOUT(list.first_page_done(), kStationWaitMs);
  QCOMPARE(list.page_label().text(), QStringLiteral("PAGE #1"));

  setup->services->CancelRequests();  // every request fails from here on
  list.RunCommand(kNextResults);
  // Waits for the box itself, the last visible sign of the failure, and then compares its text.
  QTRY_COMPARE_WITH_TIMEOUT(prompter_.shown.size(), std::size_t{1}, kStationWaitMs);
  QCOMPARE(prompter_.shown[0], PageFailedBox());
  // The label is set when the page change starts and stays as it is on failure. It does not go
  // back to "PAGE #1", since the stations of that page are no longer listed either.
  QCOMPARE(list.page_label().text(), QStringLiteral("Searching... One moment, please"));
  // Still laid out whole, not clipped by an empty content.
  QVERIFY(list.pane().content().height() >= list.page_label().geometry().bottom());
  QVERIFY(list.page_label().height() >= list.page_label().sizeHint().height());
  // A page change empties the list before the new stations come, so a failure leaves none: no
  // radio buttons, nothing to view, and no next page to ask for.
  QCOMPARE(results.Count(), 0u);
  QCOMPARE(CountControls(list, kFirstRadio, 40), 0);
  QVERIFY(!Enabled(list, kViewAndAddResult));
  QVERIFY(!Enabled(list, kNextResults));
  list.RunCommand(command::kBack);
}

void StationScreensTest::OtherSearchSendsTrimmedTextAndGenre() {
  auto setup = Open({});
  MainWindow& window = *setup->window;
  // The assertions below read the last recorded search, so requests from opening the window are
  // dropped first.
  bed_->ClearRequests();
  bool listed = false;
  WhenOpenThenClose<SearchScreen>([&](SearchScreen& search) {
    QVERIFY(!search.shoutcast());
    QVERIFY(search.powered_by().isHidden());
    // White space around the words is dropped before sending, while the space inside stays: the
    // request must carry "Town Hall".
    QTest::keyClicks(&search.search_field(), QStringLiteral("  Town Hall \t"));
    // Index 0 is "All genres", so index 2 is the second genre of the directory. Unlike "All
    // genres", a chosen genre is sent with the request.
    search.genre_buttons()[2]->click();  // "Talk"
    QCOMPARE(search.genre_buttons()[2]->text(), QStringLiteral("Talk"));
    WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
      listed = true;
      QTRY_VERIFY_WITH_TIMEOUT(list.first_page_done(), kStationWaitMs);
      const auto params = LastSearch(*bed_);
      QCOMPARE(params.at("search"), std::string("Town Hall"));
      QCOMPARE(params.at("genre"), std::string("Talk"));
      QCOMPARE(params.at("server"), std::string("unknown"));
      QCOMPARE(params.at("page"), std::string("1"));
      // How many stations match is up to the test bed. The test asks for at least one and then for
      // exactly as many radio buttons as there are stations in the list.
      const int count = static_cast<int>(list.request().stations->Count());
      QVERIFY(count > 0);
      QCOMPARE(CountControls(list, kFirstRadio, 40), count);
      QCOMPARE(CountControls(list, kFirstPicture, 40), 0);  // no SHOUTcast station among them
      QVERIFY(!Enabled(list, kNextResults));
      list.RunCommand(command::kBack);
    });
    // Enter in the field searches.
    QTest::keyClick(&search.search_field(), Qt::Key_Return);
  });
  // The command chooses the kind of server: this one searches with "unknown", kSearchShoutcast
  // with "shoutcast". It also decides whether the search screen shows its "Powered by" line.
  window.RunCommand(command::kSearchOther);
  QVERIFY(listed);
  QVERIFY(QApplication::activeModalWidget() == nullptr);

  // A search that finds nothing says so.
  WhenOpenThenClose<SearchScreen>([&](SearchScreen& search) {
    // The second search starts from a new search screen in the same window, which also shows that
    // the first pair of screens left nothing open behind them.
    search.search_field().setText(QStringLiteral("no such station anywhere"));
    WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
      QTRY_VERIFY_WITH_TIMEOUT(list.first_page_done(), kStationWaitMs);
      QCOMPARE(list.page_label().text(), QStringLiteral("No results!"));
      QVERIFY(!Enabled(list, kViewAndAddResult));
      list.RunCommand(command::kBack);
    });
    // This time the search is started by its command; the first search was started by the Return
    // key in the field.
    search.RunCommand(kSearch);
  });
  window.RunCommand(command::kSearchShoutcast);
  Close(*setup);
}

void StationScreensTest::SearchWithoutGenresOffersAllGenresOnly() {
  auto setup = Open({});
  const std::optional<GenreList> none;
  StationScreenContext context = setup->app->commands().StationScreens(*setup->window);
  // Takes the real context apart and puts it together again with empty genres, so that the screen
  // differs from a normal one in that single point.
  StationScreenContext without{context.screen, context.services, context.player,
                               context.item_bitmap, none};
  SearchScreen search(without, *setup->window, true);
  QCOMPARE(search.genre_buttons().size(), std::size_t{1});
  QCOMPARE(search.genre_buttons()[0]->text(), QStringLiteral("All genres"));
  // With no genre list the single button is left unchecked, whereas with genres "All genres"
  // starts out checked.
  QVERIFY(!search.genre_buttons()[0]->isChecked());
  search.RunCommand(command::kBack);
}

// Row -1 means that no favorite is current in the main window. The screen still needs a checked
// station for its commands to act on, so it takes the first.
void StationScreensTest::FavoritesCheckTheSelectedStation_data() {
  QTest::addColumn<int>("selected");
  QTest::addColumn<int>("checked");
  QTest::newRow("third") << 2 << 2;
  QTest::newRow("none: the first") << -1 << 0;
}

void StationScreensTest::FavoritesCheckTheSelectedStation() {
  QFETCH(int, selected);
  QFETCH(int, checked);
  auto setup = Open({{"Texas Country", "/texas-country"},
                     {"Chicago Fusion Radio", "/chicago-fusion"},
                     {"ESPN WWNB", "/espn-wwnb"},
                     {"(- Radio Show Net -)", "/radio-show-net"}});
  MainWindow& window = *setup->window;
  // Set before the command runs, because the screen takes its initial station from the main
  // window's list when it opens. Passing -1 clears the current row.
  window.favorites_list().setCurrentRow(selected);
  bool seen = false;
  WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
    seen = true;
    QCOMPARE(list.windowTitle(), QStringLiteral("Favorites"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Favorites"));
    QVERIFY(list.page_label().isHidden());
    QCOMPARE(list.CheckedIndex(), std::optional<int>(checked));
    auto* button = qobject_cast<QRadioButton*>(list.Control(kFirstRadio + checked));
    QVERIFY(button != nullptr && button->isChecked());
    QCOMPARE(CountControls(list, kFirstRadio, 10), 4);
    // Asks for the command itself and not for its enabled state: the favorites menu must not
    // contain the paging command at all, greyed or not.
    QVERIFY(FindCommand(list.menu(), kNextResults) == nullptr);
    QVERIFY(Enabled(list, kView));
    QVERIFY(Enabled(list, kDelete));
    list.RunCommand(command::kBack);
  });
  window.RunCommand(command::kFavorites);
  QVERIFY(seen);
  QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune"));
  Close(*setup);
}

void StationScreensTest::DeletingTheOnlyFavoriteStopsThePlayerAndGreys() {
  auto setup = Open({{"Texas Country", "/texas-country"}});
  MainWindow& window = *setup->window;
  KestruneApp& app = *setup->app;
  window.play_button().click();
  // The player counts as running as soon as the button is clicked, before any sound has arrived,
  // so no waiting is needed here.
  QVERIFY(app.controller().player().IsRunning());
  bool seen = false;
  WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
    seen = true;
    // Refuses the first deletion. The station and the player must both be untouched before the
    // second attempt, or the checks after the Yes would prove nothing.
    prompter_.answers = {BoxAnswer::kNo};
    list.RunCommand(kDelete);
    QCOMPARE(app.settings().Count(), 1u);
    QVERIFY(app.controller().player().IsRunning());  // nothing happens without a Yes

    prompter_.answers = {BoxAnswer::kYes};
    list.RunCommand(kDelete);
    // Both attempts asked, the refused one included.
    QCOMPARE(prompter_.shown.size(), std::size_t{2});
    QCOMPARE(prompter_.shown[1], DeleteStationQuestion());
    // By the time the command returns the favorite is gone, the player has stopped and the play
    // button shows it; none of this needs a wait. With no station left the commands that act on
    // one are greyed.
    QCOMPARE(app.settings().Count(), 0u);
    QVERIFY(!app.controller().player().IsRunning());
    QVERIFY(!window.play_button().running());
    QCOMPARE(CountControls(list, kFirstRadio, 10), 0);
    QVERIFY(!Enabled(list, kView));
    QVERIFY(!Enabled(list, kDelete));
    list.RunCommand(command::kBack);
  });
  window.RunCommand(command::kFavorites);
  QVERIFY(seen);
  QCOMPARE(window.favorites_list().count(), 0);  // the list follows the favorites
  Close(*setup);
}

void StationScreensTest::AddingAddsOnceAndSaysSoForADuplicate() {
  auto setup = Open({{"Texas Country", "/texas-country"}});
  AppSettings& favorites = setup->app->settings();
  // Filled by the screen through the pointer in the request, and declared first so that it
  // outlives the screen.
  StationList results;
  ListScreenRequest request;
  request.kind = ListKind::kShoutcastResults;
  request.search_text = "Country";
  request.stations = &results;
  ListScreen list(setup->app->commands().StationScreens(*setup->window), *setup->window,
                  std::move(request));
  list.show();
  QTRY_VERIFY_WITH_TIMEOUT(list.first_page_done(), kStationWaitMs);
  // The test needs two different stations: the one already among the favorites and one that is
  // not.
  QVERIFY(results.Count() >= 2);
  const std::optional<std::uint32_t> texas = results.FindByUrl(bed_->Url("/texas-country"));
  QVERIFY(texas.has_value());
  // Picks an index that differs from the known station's: with Texas at 0 it gives 1, with Texas
  // at 3 it gives 0. Both exist because at least two stations were found.
  const std::uint32_t other = *texas == 0 ? 1 : 0;

  // "Add it" on a station the favorites lack adds a copy with all its fields.
  static_cast<QRadioButton*>(list.Control(kFirstRadio + static_cast<int>(other)))->click();
  WhenOpenThenClose<ChooserDialog>([](ChooserDialog& chooser) {
    QCOMPARE(chooser.question().text(), QStringLiteral("Add to favorites or TestPlay?"));
    QCOMPARE(chooser.Button(kTestPlayButton)->text(), QStringLiteral("TestPlay"));
    QCOMPARE(chooser.Button(kCancelButton)->text(), QStringLiteral("Cancel"));
    chooser.Button(kAddItButton)->click();
  });
  // Acts on the station checked just before and opens the chooser, which is why the click and the
  // handler both come first. It returns after the chooser has closed and the station has been
  // added.
  list.RunCommand(kViewAndAddResult);
  QCOMPARE(favorites.Count(), 2u);
  // A new favorite is appended, so it stands at index 1 after the one that was there. The fields
  // are compared one by one to show that nothing is lost on the way from the search results.
  const StationFields& added = favorites.At(1)->fields();
  const StationFields& found = results.At(other)->fields();
  QCOMPARE(added.name, found.name);
  QCOMPARE(added.url, found.url);
  QCOMPARE(added.genre, found.genre);
  QCOMPARE(added.web, found.web);
  QCOMPARE(added.bitrate, found.bitrate);
  QCOMPARE(added.reliability, found.reliability);
  QCOMPARE(added.rating, found.rating);
  QCOMPARE(added.shoutcast, found.shoutcast);
  QVERIFY(prompter_.shown.empty());

  // The same again, and the station that was there from the start: nothing added, a box each.
  for (const std::uint32_t index : {other, *texas}) {
    static_cast<QRadioButton*>(list.Control(kFirstRadio + static_cast<int>(index)))->click();
    // The handler is registered again in each pass, because the command opens a new chooser each
    // time.
    WhenOpenThenClose<ChooserDialog>(
        [](ChooserDialog& chooser) { chooser.Button(kAddItButton)->click(); });
    list.RunCommand(kViewAndAddResult);
  }
  QCOMPARE(favorites.Count(), 2u);
  QCOMPARE(prompter_.shown.size(), std::size_t{2});
  QCOMPARE(prompter_.shown[0], AlreadyInFavoritesBox());
  QCOMPARE(prompter_.shown[1], AlreadyInFavoritesBox());

  // "Cancel" (and Escape) adds nothing.
  WhenOpenThenClose<ChooserDialog>(
      [](ChooserDialog& chooser) { QTest::keyClick(&chooser, Qt::Key_Escape); });
  list.RunCommand(kViewAndAddResult);
  QCOMPARE(favorites.Count(), 2u);
  // The station checked at this point is already a favorite, so the count of favorites would stay
  // at 2 even if Escape had been taken for "Add it". The unchanged number of boxes is what shows
  // that no adding was tried.
  QCOMPARE(prompter_.shown.size(), std::size_t{2});
  list.RunCommand(command::kBack);
}

void StationScreensTest::HotPicksTestPlayThatEndsInYesAdds() {
  // Set before the test play begins, so that the real minute does not have to pass. The period
  // still leaves time to check the titles and fields of the open screen.
  ViewTestScreen::SetTestPlayPeriodForTests(1500ms);
  auto setup = Open({{"Texas Country", "/texas-country"}});
  MainWindow& window = *setup->window;
  KestruneApp& app = *setup->app;
  // The picks are put in by hand, which lets the screen open at once; the test bed's directory
  // offers none, as HotPicksEmptySaysSo shows.
  app.lists().hot_picks().Add(Station("Chicago Fusion Radio", "/chicago-fusion", true).fields());
  app.lists().hot_picks().Add(Station("Town Hall", "/catalogue/1", false).fields());
  // The main window plays; adding from the list stops it first.
  window.play_button().click();
  QVERIFY(app.controller().player().IsRunning());
  bool tested = false;
  WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
    QCOMPARE(list.windowTitle(), QStringLiteral("Picks of the month"));
    QVERIFY(list.page_label().isHidden());
    QCOMPARE(CountControls(list, kFirstPicture, 10), 1);  // only under the SHOUTcast station
    QVERIFY(list.Control(kFirstPicture) != nullptr);
    QVERIFY(list.Control(kFirstPicture + 1) == nullptr);
    WhenOpenThenClose<ChooserDialog>([&](ChooserDialog& chooser) {
      // The player has already stopped when the chooser appears, before anything is chosen.
      // Cancelling would therefore not leave the main window playing.
      QVERIFY(!app.controller().player().IsRunning());
      // The handlers are nested three deep: list, chooser, test screen. Each is registered from
      // inside the screen before it, just ahead of the step that opens the next one.
      WhenOpenThenClose<ViewTestScreen>([&](ViewTestScreen& test) {
        tested = true;
        QCOMPARE(test.windowTitle(), QStringLiteral("View and Test station"));
        // The screen's own title and the one given to the main window differ in a capital letter,
        // "station" against "Station", so the two are compared separately.
        QCOMPARE(window.windowTitle(), QStringLiteral("View and Test Station"));
        QCOMPARE(FieldText(test, kNameField), QStringLiteral("Chicago Fusion Radio"));
        prompter_.answers = {BoxAnswer::kYes};
        // The shortened minute ends the play and asks; Yes closes the screen with 1.
        QTRY_VERIFY_WITH_TIMEOUT(!prompter_.shown.empty(), kStationWaitMs);
      });
      chooser.Button(kTestPlayButton)->click();
    });
    // The first pick is checked from the start, so this acts on Chicago Fusion Radio. The call
    // returns after the chooser and the test screen have closed and the Yes has been turned into
    // an added favorite.
    list.RunCommand(kViewAndAddPick);
    QCOMPARE(prompter_.shown.size(), std::size_t{1});
    QCOMPARE(prompter_.shown[0], MinuteOverQuestion());
    QCOMPARE(window.windowTitle(), QStringLiteral("Picks of the month"));
    list.RunCommand(command::kBack);
  });
  window.RunCommand(command::kHotPicks);
  QVERIFY(tested);
  // The station the main window was playing is not started again after the test play.
  QVERIFY(!app.controller().player().IsRunning());
  QCOMPARE(app.settings().Count(), 2u);
  QCOMPARE(app.settings().At(1)->name(), OptionalText("Chicago Fusion Radio"));
  QCOMPARE(window.favorites_list().count(), 2);
  QVERIFY(window.message_text().isEmpty());
  Close(*setup);
}

void StationScreensTest::HotPicksEmptySaysSo() {
  auto setup = Open({});
  // With no picks at hand the command returns without opening a screen. The message comes later
  // from the background request, so it has to be waited for.
  setup->window->RunCommand(command::kHotPicks);
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  // The directory service offers no picks: asked for off the UI thread, they do not come.
  QTRY_COMPARE_WITH_TIMEOUT(setup->window->message_text(),
                            QStringLiteral("Failed to get Hot Picks!"), kStationWaitMs);
  Close(*setup);
}

void StationScreensTest::TestPlayShowsProgressTitleAndStatus() {
  auto setup = Open({});
  const StationRecord station = Station("Texas Country", "/texas-country", true);
  bed_->ClearRequests();
  QStringList statuses;  // outlives the screen, whose end still sets its status
  // The constructor already starts the test play, as the check for a running player before show()
  // confirms. The tests below count on this too.
  ViewTestScreen test(setup->app->commands().StationScreens(*setup->window), *setup->window,
                      station);
  // The first status is set while the constructor runs, before anything can be connected to the
  // field. It is stored by hand, or "Connecting..." would be missing from the list.
  statuses << FieldText(test, kPlayerStatusField);
  // Collects each change instead of sampling the field, because the buffering statuses pass too
  // quickly for a polling wait to see them reliably. The lambda refers to the list above, and the
  // connection lasts as long as the field does.
  connect(&test.Field(kPlayerStatusField), &QLineEdit::textChanged,
          [&](const QString& text) { statuses << text; });
  QVERIFY(setup->app->controller().player().IsRunning());
  // The screen has not been shown yet, so isVisible() would be false for any control.
  // isVisibleTo() tells whether the note would appear once the screen is shown.
  QVERIFY(test.Control(kShoutcastNote)->isVisibleTo(&test));
  QCOMPARE(FieldText(test, kUrlField), QString::fromStdString(*station.url()));
  QCOMPARE(FieldText(test, kReliabilityField), QStringLiteral("90"));
  test.show();
  QTRY_VERIFY_WITH_TIMEOUT(statuses.back() == QStringLiteral("Playing..."), kStationWaitMs);
  QCOMPARE(statuses.front(), QStringLiteral("Connecting..."));
  // A run may give "Connecting...", "Buffering 10%", further percentages and then "Playing...".
  // The figures depend on how the stream arrives, so just the form of the second entry is checked;
  // on failure the whole sequence is printed.
  QVERIFY2(statuses.size() >= 3 && statuses[1].startsWith(QStringLiteral("Buffering ")) &&
               statuses[1].endsWith(QLatin1Char('%')),
           qPrintable(statuses.join(QLatin1Char('|'))));
  QCOMPARE(FieldText(test, kResponseStatusField), QStringLiteral("OK"));
  // The title arrives with the stream and may come after the status has turned to "Playing...",
  // hence a wait of its own.
  QTRY_VERIFY_WITH_TIMEOUT(!FieldText(test, kSongField).isEmpty(), kStationWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(test.TestPlayTimerRunning(), kStationWaitMs);
  // The rating went out for this station.
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        // The lambda is part of the expression that the macro tries, so each attempt asks the test
        // bed again for its requests. A result stored beforehand would never change during the
        // wait.
        for (const testbed::RecordedRequest& request : bed_->DirectoryRequests()) {
          if (request.path.ends_with("rateStation.php")) {
            return true;
          }
        }
        return false;
      }(),
      kStationWaitMs);
  test.PrepareMenu();
  // A single command starts and stops the test play. Its text follows the player when the menu is
  // prepared, hence the PrepareMenu call before reading it.
  QCOMPARE(FindCommand(test.menu(), kTestPlay)->text(), QStringLiteral("Stop"));
  // Leaving with Back stops the player without asking anything, and the result 0 means that the
  // station is not to be added.
  test.RunCommand(command::kBack);
  QCOMPARE(test.result(), 0);
  QVERIFY(!setup->app->controller().player().IsRunning());
  QVERIFY(prompter_.shown.empty());
}

void StationScreensTest::StopBeforeTheMinuteCancelsTheTimer() {
  auto setup = Open({});
  const StationRecord station = Station("Chicago Fusion Radio", "/chicago-fusion", false);
  ViewTestScreen test(setup->app->commands().StationScreens(*setup->window), *setup->window,
                      station);
  QVERIFY(!test.Control(kShoutcastNote)->isVisibleTo(&test));
  test.show();
  QTRY_COMPARE_WITH_TIMEOUT(FieldText(test, kPlayerStatusField), QStringLiteral("Playing..."),
                            kStationWaitMs);
  // Waited for separately from the status, since the timer may start a moment after "Playing..."
  // is shown.
  QTRY_VERIFY_WITH_TIMEOUT(test.TestPlayTimerRunning(), kStationWaitMs);

  test.RunCommand(kTestPlay);  // "Stop"
  // The player, the status and the two cleared fields change before the command returns, so they
  // are checked at once. The timer may end later and is waited for.
  QVERIFY(!setup->app->controller().player().IsRunning());
  QCOMPARE(FieldText(test, kPlayerStatusField), QStringLiteral("Stopped"));
  QVERIFY(FieldText(test, kSongField).isEmpty());
  QVERIFY(FieldText(test, kResponseStatusField).isEmpty());
  QTRY_VERIFY_WITH_TIMEOUT(!test.TestPlayTimerRunning(), kStationWaitMs);
  test.PrepareMenu();
  QCOMPARE(FindCommand(test.menu(), kTestPlay)->text(), QStringLiteral("Test Play"));

  // "Test Play" again: a new session whose minute starts when it plays.
  test.RunCommand(kTestPlay);
  // The same screen is used again without being rebuilt, and starts over from the first status.
  QCOMPARE(FieldText(test, kPlayerStatusField), QStringLiteral("Connecting..."));
  QTRY_COMPARE_WITH_TIMEOUT(FieldText(test, kPlayerStatusField), QStringLiteral("Playing..."),
                            kStationWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(test.TestPlayTimerRunning(), kStationWaitMs);

  // "Add to favorites": No keeps playing, Yes closes with 1 after stopping.
  prompter_.answers = {BoxAnswer::kNo, BoxAnswer::kYes};
  // No is answered first, so playing goes on and the screen stays open. The second call takes the
  // Yes, stops the player and the timer and closes with result 1, which tells the caller to add
  // the station.
  test.RunCommand(kAddToFavorites);
  QVERIFY(setup->app->controller().player().IsRunning());
  test.RunCommand(kAddToFavorites);
  QCOMPARE(test.result(), 1);
  QVERIFY(!setup->app->controller().player().IsRunning());
  QVERIFY(!test.TestPlayTimerRunning());
  QCOMPARE(prompter_.shown.size(), std::size_t{2});
  QCOMPARE(prompter_.shown[0], AddStationQuestion());
}

void StationScreensTest::MinuteOverAnsweredNoAddsNothing() {
  // Set before the screen is built, as the play starts in its constructor.
  ViewTestScreen::SetTestPlayPeriodForTests(1000ms);
  auto setup = Open({});
  const StationRecord station = Station("ESPN WWNB", "/espn-wwnb", true);
  ViewTestScreen test(setup->app->commands().StationScreens(*setup->window), *setup->window,
                      station);
  // The answer must be ready before events are processed, because the question comes by itself
  // when the period ends and no command of the test triggers it.
  prompter_.answers = {BoxAnswer::kNo};
  test.show();
  QTRY_VERIFY_WITH_TIMEOUT(!prompter_.shown.empty(), kStationWaitMs);
  QCOMPARE(prompter_.shown[0], MinuteOverQuestion());
  // No at the end of the minute closes the screen, with the same result 0 as Back. This differs
  // from a No to "Add to favorites" during the minute, which leaves it open.
  QCOMPARE(test.result(), 0);
  QVERIFY(!test.isVisible());
  QVERIFY(!setup->app->controller().player().IsRunning());
  // The fields can still be read after the screen has closed, because the screen object lives on
  // the test's stack until the function ends.
  QCOMPARE(FieldText(test, kPlayerStatusField), QStringLiteral("Stopped"));
  QVERIFY(FieldText(test, kSongField).isEmpty());
}

void StationScreensTest::MinuteEndingDuringTheAddQuestionStacksNoBox_data() {
  QTest::addColumn<int>("answer");  // a BoxAnswer
  QTest::addColumn<int>("result");
  // The answer passes through the table as an int and is cast back where it is used. The second
  // column is the result with which the screen must close.
  QTest::newRow("no") << static_cast<int>(BoxAnswer::kNo) << 0;
  QTest::newRow("yes") << static_cast<int>(BoxAnswer::kYes) << 1;
}

// "Add to favorites" is open when the minute ends: that question is answered first, and the
// minute's own question is never stacked on it; the screen closes with the answer given.
void StationScreensTest::MinuteEndingDuringTheAddQuestionStacksNoBox() {
  QFETCH(int, answer);
  QFETCH(int, result);
  ViewTestScreen::SetTestPlayPeriodForTests(1000ms);
  auto setup = Open({});
  const StationRecord station = Station("ESPN WWNB", "/espn-wwnb", true);
  ViewTestScreen test(setup->app->commands().StationScreens(*setup->window), *setup->window,
                      station);
  test.show();
  // The question may be opened only when the minute is already counting; otherwise the case of it
  // ending behind an open question would not arise for certain.
  QTRY_VERIFY_WITH_TIMEOUT(test.TestPlayTimerRunning(), kStationWaitMs);
  prompter_.answers = {static_cast<BoxAnswer>(answer)};
  // Called while the question is open. The player stopping is the sign that the minute has ended
  // behind it.
  prompter_.while_open = [&](const MessageBoxSpec&) {
    // The user takes longer than the minute to answer.
    QTRY_VERIFY_WITH_TIMEOUT(!setup->app->controller().player().IsRunning(), kStationWaitMs);
    // Keeps processing events for another 100 ms. A second question would have the time to appear
    // now and raise most_open to 2.
    QTest::qWait(100);
  };
  test.RunCommand(kAddToFavorites);
  QCOMPARE(prompter_.most_open, 1);
  // One box in all: the minute's question was neither stacked on the open one nor asked after it.
  QCOMPARE(prompter_.shown, std::vector<MessageBoxSpec>{AddStationQuestion()});
  QVERIFY(!test.isVisible());
  // The minute is over, so the screen closes even for a No, with 0. The same No given before the
  // end would have kept it open and playing.
  QCOMPARE(test.result(), result);
  QCOMPARE(FieldText(test, kPlayerStatusField), QStringLiteral("Stopped"));
}

void StationScreensTest::StationAnswering404LeavesStatusEmpty() {
  auto setup = Open({});
  const StationRecord station = Station("Gone", "/quirk/404", false);
  ViewTestScreen test(setup->app->commands().StationScreens(*setup->window), *setup->window,
                      station);
  test.show();
  // The connection has to be tried before the station can refuse it, so the player runs for a
  // while and the test waits for it to stop.
  QTRY_VERIFY_WITH_TIMEOUT(!setup->app->controller().player().IsRunning(), kStationWaitMs);
  QCOMPARE(prompter_.shown.size(), std::size_t{1});
  QCOMPARE(prompter_.shown[0],
           (MessageBoxSpec{"ICY resource not found!", "Error", BoxIcon::kError, BoxButtons::kOk}));
  QCOMPARE(FieldText(test, kPlayerStatusField), QStringLiteral("Stopped"));
  QVERIFY(FieldText(test, kResponseStatusField).isEmpty());
  // The minute starts with playing, and this station never played, so no timer may be left that
  // would ask about adding it.
  QVERIFY(!test.TestPlayTimerRunning());

  // A station that answers 401 speaks on the main window's message line, no box.
  const StationRecord unavailable = Station("Unavailable", "/quirk/401", false);
  // Not shown, because the constructor alone starts the play. The first screen is still alive, and
  // its single box is the one counted below.
  ViewTestScreen second(setup->app->commands().StationScreens(*setup->window), *setup->window,
                        unavailable);
  QTRY_VERIFY_WITH_TIMEOUT(!setup->app->controller().player().IsRunning(), kStationWaitMs);
  QCOMPARE(prompter_.shown.size(), std::size_t{1});
  QCOMPARE(setup->window->message_text(), QStringLiteral("Service unavailable"));
}

void StationScreensTest::BadAddressIsRefused() {
  auto setup = Open({});
  StationFields fields;
  fields.name = "Nowhere";
  const StationRecord station(fields);  // no address at all
  ViewTestScreen test(setup->app->commands().StationScreens(*setup->window), *setup->window,
                      station);
  // The address is checked before the player starts, within the constructor, so the box is already
  // there and no waiting is needed.
  QVERIFY(!setup->app->controller().player().IsRunning());
  QCOMPARE(prompter_.shown.size(), std::size_t{1});
  QCOMPARE(prompter_.shown[0], BadAddressBox());
  QVERIFY(!test.TestPlayTimerRunning());
}

void StationScreensTest::PropertiesShowTheStation() {
  auto setup = Open({});
  StationFields fields;
  fields.name = "Chicago Fusion Radio";
  fields.url = "127.0.0.1:9/chicago";
  fields.genre = "Jazz";
  // The same kind of negative value is shown in two ways: the bitrate as an unsigned 32-bit
  // number, where -1 becomes 4294967295, and the reliability as signed, where -3 stays "-3".
  fields.bitrate = -1;
  fields.reliability = -3;
  fields.rating = 5;
  fields.shoutcast = true;
  const StationRecord station(fields);
  StationPropertiesScreen properties(setup->app->commands().StationScreens(*setup->window).screen,
                                     *setup->window, station);
  QCOMPARE(properties.windowTitle(), QStringLiteral("Station properties"));
  QCOMPARE(setup->window->windowTitle(), QStringLiteral("Station properties"));
  // The cast is unchecked and the result is used at once, so the id must belong to an existing
  // line edit of this screen.
  const auto text = [&](int id) { return static_cast<QLineEdit*>(properties.Control(id))->text(); };
  QCOMPARE(text(kNameField), QStringLiteral("Chicago Fusion Radio"));
  QCOMPARE(text(kUrlField), QStringLiteral("127.0.0.1:9/chicago"));
  QCOMPARE(text(kGenreField), QStringLiteral("Jazz"));
  QCOMPARE(text(kBitrateField), QStringLiteral("4294967295"));  // unsigned
  QCOMPARE(text(kReliabilityField), QStringLiteral("-3"));
  QCOMPARE(text(kRatingField), QStringLiteral("5"));
  QCOMPARE(text(kShoutcastField), QStringLiteral("Yes"));
  QVERIFY(properties.Control(kCodecField) == nullptr);  // the directory service lists none
  // The six value fields reach the right edge of the content, less the screens' gap.
  for (const int id :
       {kNameField, kUrlField, kGenreField, kBitrateField, kReliabilityField, kRatingField}) {
    // right() in Qt is the last pixel inside the rectangle, left + width - 1, so 1 is added to get
    // the edge. With a content 230 pixels wide, right() has to be 224: 224 + 1 + 5 = 230.
    QCOMPARE(properties.Control(id)->geometry().right() + 1 + 5,
             properties.pane().content().width());
  }
  properties.RunCommand(command::kBack);
  QCOMPARE(setup->window->windowTitle(), QStringLiteral("Kestrune"));
}

void StationScreensTest::RotationKeepsThePositionPerMille() {
  auto setup = Open({});
  StationList stations;
  for (int i = 0; i < 20; ++i) {
    stations.Add(Station("Station number " + std::to_string(i) + " with a long name that wraps",
                         "/catalogue/" + std::to_string(i), i % 2 == 0)
                     .fields());
  }
  ListScreenRequest request;
  request.kind = ListKind::kHotPicks;
  request.item_bitmap = &setup->window->resources().list_bitmap();
  request.stations = &stations;
  ListScreen list(setup->app->commands().StationScreens(*setup->window), *setup->window,
                  std::move(request));
  // Sized before it is shown, so that the names wrap for the narrow portrait width from the start.
  list.resize(240, 320);
  list.show();
  QScrollBar& bar = *list.pane().verticalScrollBar();
  // Without something to scroll, the positions compared below would all be 0 and the test would
  // pass for nothing.
  QVERIFY(bar.maximum() > 0);
  // A long name takes more than one line, and its button grows by a line each.
  QVERIFY(list.Control(kFirstRadio)->height() >= 2 * (list.fontMetrics().height() + 2));

  // A place well away from both ends, so that clamping to the top or the bottom cannot hide a
  // wrong position.
  bar.setValue(bar.maximum() * 3 / 10);
  const int relative = RelativeScrollPosition(bar.value(), bar.minimum(), bar.maximum());
  const int old_value = bar.value();
  const int old_maximum = bar.maximum();
  list.resize(320, 240);  // rotated
  // The wider screen wraps the names differently and so changes the length of the column. If the
  // maximum stayed the same, keeping pixels and keeping the share would look alike.
  QVERIFY(bar.maximum() != old_maximum);
  // The share of the way down is kept, in thousandths. At 270 of 900 it is 300; if the maximum
  // falls to 600 after the rotation, the bar has to stand at 300 * 600 / 1000 = 180. One pixel
  // either way is allowed for rounding.
  const int expected = relative * bar.maximum() / 1000;
  QVERIFY2(std::abs(bar.value() - expected) <= 1,
           qPrintable(QStringLiteral("value %1, expected %2 (was %3 of %4)")
                          .arg(bar.value())
                          .arg(expected)
                          .arg(old_value)
                          .arg(old_maximum)));
  QVERIFY(std::abs(bar.value() - old_value) > 1);  // not the same pixels
  // The content stands where the bar says.
  QCOMPARE(list.pane().content().y(), -bar.value());
  // Back and again: still the same per mille.
  list.resize(240, 320);
  // Each rotation rounds the position to whole pixels, so the share may drift a little on the way
  // there and back. The allowance is 5 thousandths.
  QVERIFY(std::abs(RelativeScrollPosition(bar.value(), bar.minimum(), bar.maximum()) - relative) <=
          5);

  // A screen that needs no scroll bar stands at the top.
  list.resize(640, 4000);
  QCOMPARE(bar.value(), 0);
  // The pane switches the bar off itself once the content fits, in place of leaving it to Qt's
  // automatic policy.
  QVERIFY(list.pane().verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff);
  list.RunCommand(command::kBack);
}

void StationScreensTest::UpAndDownMoveOneStation() {
  // A thousand stations make a column far taller than 32,767 pixels.
  auto setup = Open({});
  StationList stations;
  for (int i = 0; i < 1000; ++i) {
    stations.Add(
        Station("Station " + std::to_string(i), "/catalogue/" + std::to_string(i), false).fields());
  }
  ListScreenRequest request;
  request.kind = ListKind::kHotPicks;
  request.stations = &stations;
  ListScreen list(setup->app->commands().StationScreens(*setup->window), *setup->window,
                  std::move(request));
  list.resize(240, 320);
  list.show();
  QVERIFY(list.pane().content().height() > 32767);
  // The screen's focus child, whether or not the offscreen window is the active one.
  const auto press = [&](Qt::Key key) {
    QWidget* focused = list.focusWidget();
    QVERIFY(focused != nullptr);
    QTest::keyClick(focused, key);
  };
  // Checks and focuses the button together: the key goes to the focused button, while CheckedIndex
  // reports the checked one, and the two must start from the same station.
  const auto choose = [&](int index) {
    auto* radio = qobject_cast<QAbstractButton*>(list.Control(kFirstRadio + index));
    QVERIFY(radio != nullptr);
    radio->setChecked(true);
    radio->setFocus();
  };
  QCOMPARE(list.CheckedIndex(), std::optional<int>(0));
  QCOMPARE(list.focusWidget(), list.Control(kFirstRadio));
  press(Qt::Key_Down);
  QCOMPARE(list.CheckedIndex(), std::optional<int>(1));
  QCOMPARE(list.focusWidget(), list.Control(kFirstRadio + 1));
  press(Qt::Key_Up);
  press(Qt::Key_Up);  // nothing above the first
  QCOMPARE(list.CheckedIndex(), std::optional<int>(0));
  // Down and two times Up from each start: 63 goes to 64, back to 63 and on to 62, which is from -
  // 1. The starts are chosen so that both neighbours exist; 998 leads to 999, the last station.
  for (const int from : {63, 64, 630, 700, 998}) {
    choose(from);
    press(Qt::Key_Down);
    QCOMPARE(list.CheckedIndex(), std::optional<int>(from + 1));
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    QCOMPARE(list.CheckedIndex(), std::optional<int>(from - 1));
  }
  choose(999);
  press(Qt::Key_Down);  // nothing below the last
  QCOMPARE(list.CheckedIndex(), std::optional<int>(999));
  list.RunCommand(command::kBack);
}

void StationScreensTest::DeletingRenumbersTheStationsBelow() {
  auto setup = Open({});
  FavoritesModel& favorites = setup->services->favorites();
  // Every third favorite is a SHOUTcast station and so has a picture: 0, 3, 6 up to 147, which
  // makes 50. Number 70 is not one of them, since 70 % 3 is 1.
  for (int i = 0; i < 150; ++i) {
    favorites.Add(
        Station("Favorite " + std::to_string(i), "/catalogue/" + std::to_string(i), i % 3 == 0)
            .fields());
  }
  ListScreenRequest request;
  // For favorites the request names no station list, as the screen shows the favorites of the
  // services.
  request.kind = ListKind::kFavorites;
  request.item_bitmap = &setup->window->resources().list_bitmap();
  request.initial_selection = 70;
  ListScreen list(setup->app->commands().StationScreens(*setup->window), *setup->window,
                  std::move(request));
  list.resize(240, 320);
  list.show();
  QCOMPARE(list.CheckedIndex(), std::optional<int>(70));
  prompter_.answers = {BoxAnswer::kYes};
  list.RunCommand(kDelete);
  QCOMPARE(favorites.Count(), 149);
  // Looks at 200 ids, beyond the original 150, so a control left behind under its old number would
  // be counted.
  QCOMPARE(CountControls(list, kFirstRadio, 200), 149);
  QCOMPARE(CountControls(list, kFirstReliability, 200), 149);
  QCOMPARE(CountControls(list, kFirstSeparator, 200), 149);
  QCOMPARE(CountControls(list, kFirstPicture, 200), 50);  // the deleted 70 had none
  // Each id names the station now at its place, and the column runs down without a gap.
  int bottom = -1;
  for (int i = 0; i < 149; ++i) {
    auto* radio = qobject_cast<QAbstractButton*>(list.Control(kFirstRadio + i));
    QVERIFY(radio != nullptr);
    QCOMPARE(radio->text().toStdString(), *favorites.At(i)->name());
    // Positions are mapped to the pane's content, because y() is relative to the direct parent and
    // would not be comparable if controls sit in different containers.
    const int top = radio->mapTo(&list.pane().content(), QPoint(0, 0)).y();
    QVERIFY2(top > bottom, qPrintable(QStringLiteral("station %1 at %2").arg(i).arg(top)));
    QWidget* separator = list.Control(kFirstSeparator + i);
    // Remembers where this station's separator begins; the next radio button must start below it.
    // Starting from -1 lets the first button stand at 0.
    bottom = separator->mapTo(&list.pane().content(), QPoint(0, 0)).y();
    QVERIFY(separator->isVisibleTo(&list));
  }
  // Old 72, a SHOUTcast station, is now 71: its picture's id moved with it.
  QVERIFY(list.Control(kFirstPicture + 69) != nullptr);
  // After 70 is deleted, 69 keeps its place and its picture (69 % 3 is 0), old 71 moves to 70 and
  // has none (71 % 3 is 2), and old 72 moves to 71 with one.
  QCOMPARE(list.Control(kFirstPicture + 70), nullptr);
  QVERIFY(list.Control(kFirstPicture + 71) != nullptr);
  // The station chosen at the start is chosen again, as after any deletion.
  QCOMPARE(list.CheckedIndex(), std::optional<int>(70));
  list.RunCommand(command::kBack);
}

void StationScreensTest::TestScreenGoesBackToTheTopOnRotation() {
  auto setup = Open({});
  StationFields fields;
  // Without an address no play starts, so the test deals with the layout alone and no stream
  // changes the fields meanwhile.
  fields.name = "Nowhere";
  const StationRecord station(fields);
  // Answers the box that the constructor raises because of the missing address.
  prompter_.answers = {BoxAnswer::kOk};
  ViewTestScreen test(setup->app->commands().StationScreens(*setup->window), *setup->window,
                      station);
  // Low enough for the fields not to fit, so that there is something to scroll.
  test.resize(320, 140);
  test.show();
  QScrollBar& bar = *test.pane().verticalScrollBar();
  QVERIFY(bar.maximum() > 0);
  bar.setValue(bar.maximum() / 2);
  QVERIFY(bar.value() > 0);
  test.resize(240, 160);
  // Unlike the list, which keeps its share of the way down, this screen starts again at the top
  // after a change of size.
  QCOMPARE(bar.value(), 0);
  QCOMPARE(test.pane().content().y(), 0);
}

void StationScreensTest::WheelKeysAndBarScroll() {
  auto setup = Open({});
  StationList stations;
  for (int i = 0; i < 20; ++i) {
    stations.Add(
        Station("Station " + std::to_string(i), "/catalogue/" + std::to_string(i), true).fields());
  }
  ListScreenRequest request;
  request.kind = ListKind::kHotPicks;
  request.item_bitmap = &setup->window->resources().list_bitmap();
  request.stations = &stations;
  ListScreen list(setup->app->commands().StationScreens(*setup->window), *setup->window,
                  std::move(request));
  list.resize(240, 320);
  list.show();
  list.activateWindow();  // the main window was active before
  // The checks below use QApplication::focusWidget(), which gives a widget of this screen only
  // while its window is the active one.
  QTRY_COMPARE(QApplication::activeWindow(), &list);
  ScrollPane& pane = list.pane();
  QScrollBar& bar = *pane.verticalScrollBar();
  QCOMPARE(bar.singleStep(), 1);  // a bar arrow moves one pixel
  // A page is exactly the visible height, so paging neither skips nor repeats a row of pixels.
  QCOMPARE(bar.pageStep(), pane.VisibleSize().height());

  // One notch of the wheel down moves by lines, not by one pixel.
  QWidget* first = list.Control(kFirstRadio);
  const QPoint at = pane.viewport()->rect().center();
  // Qt gives the wheel angle in eighths of a degree: 120 is one usual notch of 15 degrees,
  // negative towards the user. The pixel delta is left empty, as for a plain mouse wheel.
  QWheelEvent wheel(QPointF(at), pane.viewport()->mapToGlobal(QPointF(at)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(pane.viewport(), &wheel);
  // By Qt's defaults a notch moves three single steps, which with a step of one pixel would be
  // just 3 pixels. A larger value shows that the pane scrolls by something bigger than its single
  // step.
  QVERIFY(bar.value() > 3);
  const int after_wheel = bar.value();
  QCOMPARE(pane.content().y(), -after_wheel);

  // The keyboard: End, Home, Page Down, and the arrows that move the checked station keep it
  // in view.
  QWidget* focused = QApplication::focusWidget();
  QVERIFY(focused == first);
  // The keys go to the radio button that has the focus, not to the pane, so this also shows that
  // the screen takes scrolling keys from its controls.
  QTest::keyClick(focused, Qt::Key_End);
  QCOMPARE(bar.value(), bar.maximum());
  QTest::keyClick(focused, Qt::Key_Home);
  QCOMPARE(bar.value(), 0);
  QTest::keyClick(focused, Qt::Key_PageDown);
  QCOMPARE(bar.value(), bar.pageStep());
  QTest::keyClick(focused, Qt::Key_Home);
  // Home moved the view but not the checked station, so 19 steps lead from 0 to 19. The focus
  // moves along with each step, which is why the focus widget is asked for anew each time.
  for (int i = 0; i < 19; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  }
  QCOMPARE(list.CheckedIndex(), std::optional<int>(19));
  const QWidget* last = list.Control(kFirstRadio + 19);
  // The visible part of the content runs from the bar's value to that value plus the page step.
  // The whole button has to lie within it, its top edge here and its bottom edge in the next
  // check.
  QVERIFY(last->y() >= bar.value());
  QVERIFY(last->geometry().bottom() < bar.value() + bar.pageStep());

  // The bar's own steps.
  bar.setValue(0);
  bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCOMPARE(bar.value(), 1);
  bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
  QCOMPARE(bar.value(), 1 + bar.pageStep());
  list.RunCommand(command::kBack);
}

void StationScreensTest::KeysAndAccessibleNames() {
  auto setup = Open({{"Texas Country", "/texas-country"}, {"ESPN WWNB", "/espn-wwnb"}});
  MainWindow& window = *setup->window;
  KestruneApp& app = *setup->app;
  // Set before the screen is built, so that the first station gets a picture whose accessible name
  // can be checked.
  app.settings().At(0)->SetShoutcast(true);
  ListScreenRequest request;
  request.kind = ListKind::kFavorites;
  request.item_bitmap = &window.resources().list_bitmap();
  ListScreen list(app.commands().StationScreens(*setup->window), window, std::move(request));
  list.show();
  list.activateWindow();  // the main window was active before
  QTRY_COMPARE(QApplication::activeWindow(), &list);
  QCOMPARE(list.parentWidget(), &window);
  QVERIFY(list.isModal());

  // Compares the role and the name that assistive technology is given for an object. A failed
  // check leaves just the lambda, so the calls after it still run and report their own failures.
  const auto check = [](QObject* object, QAccessible::Role role, const QString& name) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
  };
  check(&list, QAccessible::Dialog, QStringLiteral("Favorites"));
  check(list.Control(kFirstRadio), QAccessible::RadioButton, QStringLiteral("Texas Country"));
  check(list.Control(kFirstRadio + 1), QAccessible::RadioButton, QStringLiteral("ESPN WWNB"));
  QVERIFY(list.Control(kFirstPicture) != nullptr);
  // The wording of the picture's name is left open; it just must not be empty, or the picture
  // would be announced without a name.
  QVERIFY(!QAccessible::queryAccessibleInterface(list.Control(kFirstPicture))
               ->text(QAccessible::Name)
               .isEmpty());
  const StationRecord& first = *app.settings().At(0);
  check(
      list.Control(kFirstReliability), QAccessible::StaticText,
      QStringLiteral("Reliability: %1, Raiting: %2").arg(first.reliability()).arg(first.rating()));
  QStringList items;
  // The texts are gathered in menu order, so a command that is missing, added or moved fails the
  // comparison.
  for (QAction* action : list.menu().actions()) {
    items << action->text();
  }
  QCOMPARE(items,
           (QStringList{QStringLiteral("View"), QStringLiteral("Delete"), QStringLiteral("Back")}));

  // F10 opens the menu; Escape closes it, and then the screen ("Back").
  QWidget* focused = QApplication::focusWidget();
  QCOMPARE(focused, list.Control(kFirstRadio));
  // Sent to the focused radio button, since that is where a real key press would arrive. The menu
  // opens with its first command active, ready for the arrow keys.
  QTest::keyClick(focused, Qt::Key_F10);
  QTRY_VERIFY(list.menu().isVisible());
  QCOMPARE(list.menu().activeAction()->text(), QStringLiteral("View"));
  // Sent to the open menu itself, because QTest delivers a key to the widget it is given. The
  // screen must survive this first Escape; the second one, sent to the focused control, closes it
  // with result 0.
  QTest::keyClick(&list.menu(), Qt::Key_Escape);
  QTRY_VERIFY(!list.menu().isVisible());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(!list.isVisible());
  QCOMPARE(list.result(), 0);

  // The other screens.
  StationPropertiesScreen properties(app.commands().StationScreens(*setup->window).screen, window,
                                     *app.settings().At(0));
  check(&properties, QAccessible::Dialog, QStringLiteral("Station properties"));
  check(properties.Control(kUrlField), QAccessible::EditableText, QStringLiteral("URL"));
  SearchScreen search(app.commands().StationScreens(*setup->window), window, true);
  check(&search, QAccessible::Dialog, QStringLiteral("Search for stations"));
  check(search.Control(kSearchField), QAccessible::EditableText, QStringLiteral("Search for"));
  check(search.Control(kFirstRadio), QAccessible::RadioButton, QStringLiteral("All genres"));
  check(search.Control(kPoweredBy), QAccessible::StaticText,
        QStringLiteral("Powered by SHOUTcast(TM)"));
  // The list screen has been closed but not destroyed, so it can still serve as the chooser's
  // parent.
  ChooserDialog chooser(list);
  check(&chooser, QAccessible::Dialog, QStringLiteral("Add to favorites or TestPlay?"));
  check(chooser.Button(kAddItButton), QAccessible::Button, QStringLiteral("Add it"));
}

// The results and the search screen close in a row: the main window is active again and its
// list has the keys.
void StationScreensTest::FocusReturnsAfterTwoScreensClose() {
  auto setup = Open({{"Texas Country", "/texas-country"}});
  MainWindow& window = *setup->window;
  // The main window has to be active with its own focus first, or there would be nothing to return
  // to.
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  bool listed = false;
  WhenOpenThenClose<SearchScreen>([&](SearchScreen& search) {
    WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
      QTRY_VERIFY_WITH_TIMEOUT(list.first_page_done(), kStationWaitMs);
      QTRY_COMPARE(QApplication::activeWindow(), &list);
      listed = true;
      list.RunCommand(command::kBack);
    });
    // Makes sure the search screen really had become active before the list opens over it, so that
    // two activations have to be undone and not just one.
    QTRY_COMPARE(QApplication::activeWindow(), &search);
    search.RunCommand(kSearch);
  });
  window.RunCommand(command::kSearchShoutcast);
  QVERIFY(listed);
  // Window activation and focus change through the event loop and may lag behind the closing of
  // the screens, so both are waited for.
  QTRY_COMPARE(QApplication::activeWindow(), &window);
  QTRY_COMPARE(QApplication::focusWidget(), &window.favorites_list());
  Close(*setup);
}

// "&" in a genre is a character: shown and announced as typed, no accelerator made of it, and
// sent as typed.
void StationScreensTest::GenresWithAmpersandsShowAsTyped() {
  auto setup = Open({});
  MainWindow& window = *setup->window;
  KestruneApp& app = *setup->app;
  const QStringList typed = {QStringLiteral("R&B"), QStringLiteral("Drum & Bass"),
                             QStringLiteral("&Hip")};
  std::optional<GenreList> genres(GenreList(8));
  for (const QString& genre : typed) {
    QVERIFY(genres->Add(genre.toStdString()));
  }
  const StationScreenContext base = app.commands().StationScreens(*setup->window);
  // Everything but the genres is taken from the application's real context, so the searches below
  // still reach the test bed.
  const StationScreenContext context{base.screen, base.services, base.player, base.item_bitmap,
                                     genres};
  for (int i = 0; i < typed.size(); ++i) {
    SearchScreen search(context, window, false);
    // Four buttons: "All genres" and the three typed ones. That is why typed[i] belongs to the
    // button at i + 1.
    QCOMPARE(search.genre_buttons().size(), std::size_t{4});
    QRadioButton& button = *search.genre_buttons()[static_cast<std::size_t>(i) + 1];
    // Qt makes a letter after a single "&" into an accelerator: "R&B" used as button text
    // unchanged would give Alt+B. The text on the button may therefore differ from the typed one,
    // and it is the accessible name that is compared with it.
    QVERIFY2(QKeySequence::mnemonic(button.text()).isEmpty(), qPrintable(button.text()));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    QCOMPARE(accessible->text(QAccessible::Name), typed[i]);
    // Drawn as typed: as wide as the typed text, not as the text without its "&".
    const QFontMetrics metrics = button.fontMetrics();
    QVERIFY(button.sizeHint().width() >= metrics.horizontalAdvance(typed[i]));
    button.setChecked(true);
    WhenOpenThenClose<ListScreen>([&](ListScreen& list) {
      QTRY_VERIFY_WITH_TIMEOUT(list.first_page_done(), kStationWaitMs);
      list.RunCommand(command::kBack);
    });
    // Opens the list and returns after the handler has closed it. The newest recorded search is
    // then this pass's own, so the requests need no clearing in between.
    search.RunCommand(kSearch);
    QCOMPARE(LastSearch(*bed_).at("genre"), typed[i].toStdString());
  }
  Close(*setup);
}

// The expected minimum is 90 by 90 dialog units converted with the chooser's own font. Comparing
// with a converted size and not with fixed pixels keeps the test valid when the platform uses
// another font.
void StationScreensTest::ChooserIsSizedInTheScreensDialogUnits() {
  QWidget owner;
  ChooserDialog chooser(owner);
  QCOMPARE(chooser.minimumSize(),
           ScreenDialog::FromDialogUnits(chooser.font(), 0, 0, 90, 90).size());
}

void StationScreensTest::Screenshots_data() {
  AddScreenshotSizes();
}

void StationScreensTest::Screenshots() {
  QFETCH(QSize, size);
  KESTRUNE_SCREENSHOT_FOLDER(folder);
  const QString prefix = ScreenshotPrefix(folder, "stations-", size);
  auto setup = Open({{"Texas Country", "/texas-country"},
                     {"Chicago Fusion Radio", "/chicago-fusion"},
                     {"ESPN WWNB", "/espn-wwnb"}},
                    size);
  MainWindow& window = *setup->window;
  KestruneApp& app = *setup->app;
  // Marks two of the three favorites as SHOUTcast stations, so the pictures of the screens show
  // both kinds of entry.
  app.settings().At(0)->SetShoutcast(true);
  app.settings().At(1)->SetShoutcast(true);
  {
    // Each screen has a block of its own, so it is destroyed before the next one is built. Within
    // the block the station list comes first, because the screen uses it until its end.
    StationList results;
    ListScreenRequest request;
    request.kind = ListKind::kShoutcastResults;
    request.item_bitmap = &window.resources().list_bitmap();
    request.stations = &results;
    ListScreen list(app.commands().StationScreens(*setup->window), window, std::move(request));
    // Needed here since the first page has to arrive before the picture is taken. The favorites
    // below are there from the start and go straight to SaveScreenshot.
    list.show();
    QTRY_VERIFY_WITH_TIMEOUT(list.first_page_done(), kStationWaitMs);
    SaveScreenshot(list, prefix, "results");
    ChooserDialog chooser(list);
    SaveScreenshot(chooser, prefix, "chooser");
    list.RunCommand(command::kBack);
  }
  {
    ListScreenRequest request;
    request.kind = ListKind::kFavorites;
    request.item_bitmap = &window.resources().list_bitmap();
    request.initial_selection = 1;
    ListScreen list(app.commands().StationScreens(*setup->window), window, std::move(request));
    SaveScreenshot(list, prefix, "favorites");
    list.RunCommand(command::kBack);
  }
  {
    StationPropertiesScreen properties(app.commands().StationScreens(*setup->window).screen, window,
                                       *app.settings().At(0));
    SaveScreenshot(properties, prefix, "properties");
  }
  {
    SearchScreen search(app.commands().StationScreens(*setup->window), window, true);
    SaveScreenshot(search, prefix, "search");
  }
  {
    StationRecord station = Station("Texas Country", "/texas-country", true);
    ViewTestScreen test(app.commands().StationScreens(*setup->window), window, station);
    test.show();
    // The picture should show a playing station with its song title, so both are waited for; taken
    // at once it would show "Connecting..." and an empty field.
    QTRY_COMPARE_WITH_TIMEOUT(FieldText(test, kPlayerStatusField), QStringLiteral("Playing..."),
                              kStationWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!FieldText(test, kSongField).isEmpty(), kStationWaitMs);
    SaveScreenshot(test, prefix, "view-test");
    test.RunCommand(command::kBack);
  }
  Close(*setup);
}

}  // namespace kestrune

// Provides main() with the application object and runs the test class. The moc output is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(kestrune::StationScreensTest)
#include "station_screens_test.moc"
