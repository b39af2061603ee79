// The podcast screens: the list with its menu, greying, deletion and selection, the add-feed
// checks, reading against the test bed's feeds (also after Back and after a deletion), the main
// window's podcast command, the keys, the accessible names and roles, and screenshots.

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/kit/screen_ids.h"
#include "app/screens/add_feed_screen.h"
#include "app/screens/feed_reading_screen.h"
#include "app/screens/podcast_ids.h"
#include "app/screens/podcast_list_screen.h"
#include "app/window/favorites_list.h"
#include "app/window/main_menu.h"
#include "screen_test_fixture.h"
#include "test_bed.h"
#include "test_bed_support.h"

namespace kestrune {

using namespace podcast_screen;

namespace {

// Reads the text shown in the widget, not the settings, so a comparison also proves that the list
// was filled again after a change.
QStringList ItemsOf(const QListWidget& list) {
  QStringList items;
  for (int i = 0; i < list.count(); ++i) {
    items << list.item(i)->text();
  }
  return items;
}

// Reads the settings afresh on each call, so it can stand in a QTRY macro that waits for a name to
// change. An index out of range throws.
QString NameOf(AppSettings& settings, std::size_t index) {
  return QString::fromStdString(settings.Feeds().at(index).name);
}

}  // namespace

// The test bed is started once and shared by all test functions, while each test opens its own
// services and windows. Opening a feed screen starts a read at once, so the tests that use one
// either wait for the read or check what happens without its screen.
class PodcastScreensTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void PodcastCommandOpensTheList();
  void TitleOnlyOnTheTouchScreenKind();
  void EmptyListShowsTheTextAndGreys();
  void DeleteKeepsThePositionOrFallsBackToTheFirst();
  void DeleteQuestionNamesTheFeed();
  void AddFeedChecksTheAddress();
  void AddFromTheListAppends();
  void ReadNamesTheFeedAfterItsChannel_data();
  void ReadNamesTheFeedAfterItsChannel();
  void BackAtOnceAndTheNameComesLater();
  void LongHostFailsAndStillReportsDone();
  void FeedDeletedDuringTheReadIsSkipped();
  void KeysReachEveryCommand();
  void EnterAddsAndReads();
  void ResizeLaysOutAgain();
  void ControlsHaveAccessibleNamesAndRoles();
  void Screenshots_data();
  void Screenshots();

 private:
  // Services with these feeds (bed paths or whole addresses) and a stand-in main window.
  std::unique_ptr<StandInSetup> Open(const QStringList& feeds, QSize size = QSize(240, 320),
                                     PlatformKind kind = PlatformKind::kPocketPc);
  // The context refers to the shared prompter, so message boxes raised by a screen are answered
  // from the script and recorded instead of waiting for a user.
  ScreenContext Context(StandInSetup& setup) { return setup.Context(prompter_); }
  std::string FeedUrl(const QString& feed) const;

  // Must be running before the rows of ReadNamesTheFeedAfterItsChannel are built, as one of them
  // asks it for an address. Qt Test calls initTestCase before any data function, so this holds.
  std::unique_ptr<testbed::TestBed> bed_;
  // A test puts the replies in answers before it runs a command, and finds the boxes that were
  // raised in shown.
  ScriptedPrompter prompter_;
};

void PodcastScreensTest::initTestCase() {
  StartTestBed(bed_);
}

void PodcastScreensTest::cleanupTestCase() {
  bed_.reset();
}

// Runs before every test function and every data row, so no answers or recorded boxes carry over
// from one to the next.
void PodcastScreensTest::init() {
  prompter_.Reset();
}

// A feed that starts with a slash is a path on the test bed and gets the bed's address in front.
// Anything else is used as it stands.
std::string PodcastScreensTest::FeedUrl(const QString& feed) const {
  return feed.startsWith(QLatin1Char('/')) ? bed_->Url(feed.toStdString()) : feed.toStdString();
}

// The result owns the services and the main window that the screens refer to. Each test therefore
// declares it before its screens, so that it is destroyed after them.
std::unique_ptr<StandInSetup> PodcastScreensTest::Open(const QStringList& feeds, QSize size,
                                                       PlatformKind kind) {
  auto setup = OpenStandIn({}, bed_->HostPort(), size, kind);
  for (const QString& feed : feeds) {
    // No name is given, so the feed goes by its address until a read finds a title. Tests that
    // expect an address in the list rely on this.
    setup->services->settings().AddFeed(std::nullopt, FeedUrl(feed));
  }
  return setup;
}

void PodcastScreensTest::PodcastCommandOpensTheList() {
  auto setup = OpenWindow(Favorites{}, bed_->HostPort(), prompter_);
  MainWindow& window = *setup->window;

  // The main window's bar is the same widget: F10 opens the File menu, Escape closes it.
  QVERIFY(QTest::qWaitForWindowActive(&window));
  // The key goes to the favorites list, where the focus would be, and not to the bar, so this also
  // checks that the key finds its way to the menu.
  QTest::keyClick(&window.favorites_list(), Qt::Key_F10);
  QTRY_VERIFY(window.file_menu().isVisible());
  QCOMPARE(window.file_menu().activeAction(),
           FindCommand(window.file_menu(), command::kStartPlayer));
  QTest::keyClick(&window.file_menu(), Qt::Key_Escape);
  QTRY_VERIFY(!window.file_menu().isVisible());
  QCOMPARE(QAccessible::queryAccessibleInterface(&window.soft_key_bar())->role(),
           QAccessible::ToolBar);
  QCOMPARE(QAccessible::queryAccessibleInterface(&window.file_button())->text(QAccessible::Name),
           QStringLiteral("File"));

  // The menu never offers Podcast...
  window.PrepareMenu();
  QVERIFY(FindCommand(window.file_menu(), command::kPodcast) == nullptr);
  // ...but the command opens the list, owned by the main window, over all of it.
  bool seen = false;
  // The callback is set up before the command, because the screen has opened and closed again by
  // the time RunCommand returns.
  WhenOpen<PodcastListScreen>([&](PodcastListScreen& screen) {
    seen = true;
    QCOMPARE(screen.parentWidget(), &window);
    QCOMPARE(screen.windowTitle(), QStringLiteral("Podcast"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Podcast"));
    QCOMPARE(screen.size(), window.size());
    // The screen keeps the title it replaced, and Back uses it to restore the window.
    QCOMPARE(screen.remembered_title(), std::optional<QString>(QStringLiteral("Kestrune")));
    screen.RunCommand(command::kBack);
  });
  window.RunCommand(command::kPodcast);
  // Without this the test would pass even if the screen had never opened and none of the checks in
  // the callback had run.
  QVERIFY(seen);
  QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune"));
  CloseWindow(*setup->app);
}

// The screens are built but never shown here: the main window's title changes on construction and
// comes back with Back.
void PodcastScreensTest::TitleOnlyOnTheTouchScreenKind() {
  for (const PlatformKind kind : {PlatformKind::kSmartphone, PlatformKind::kOther}) {
    auto setup = Open({}, QSize(240, 320), kind);
    PodcastListScreen list(Context(*setup), setup->main_window, setup->services->settings(),
                           setup->services->feed_reads());
    QCOMPARE(list.windowTitle(), QStringLiteral("Podcast"));
    QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Kestrune"));
    // Nothing is remembered, because the main window's title was not touched on these kinds.
    QVERIFY(!list.remembered_title());
  }
  // On the touch-screen kind each screen remembers its owner's title and puts it back.
  auto setup = Open({QStringLiteral("/feeds/no-title.xml")});
  PodcastListScreen list(Context(*setup), setup->main_window, setup->services->settings(),
                         setup->services->feed_reads());
  QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Podcast"));
  {
    // The titles nest: "Kestrune" is kept by the list and "Podcast" by the screen above it. The
    // inner screen has to go back first, or the window would end up with the wrong title.
    AddFeedScreen add(Context(*setup), list, setup->services->settings());
    QCOMPARE(add.remembered_title(), std::optional<QString>(QStringLiteral("Podcast")));
    QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Add a feed"));
    add.RunCommand(command::kBack);
    QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Podcast"));
    // The remembered title is given up once it has been restored, so it cannot be put back a
    // second time over a later title.
    QVERIFY(!add.remembered_title());
  }
  {
    FeedReadingScreen reading(Context(*setup), list, setup->services->feed_reads(), 0);
    QCOMPARE(reading.windowTitle(), QStringLiteral("Podcast feed"));
    QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Podcast feed"));
    reading.RunCommand(command::kBack);
    QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Podcast"));
  }
  // Last in the chain, the list puts back the title that the window had before any screen was
  // built.
  list.RunCommand(command::kBack);
  QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Kestrune"));
}

void PodcastScreensTest::EmptyListShowsTheTextAndGreys() {
  auto setup = Open({});
  PodcastListScreen list(Context(*setup), setup->main_window, setup->services->settings(),
                         setup->services->feed_reads());
  // isVisible is true only for a widget whose window is shown, so the list has to be shown before
  // these checks.
  list.show();
  QVERIFY(list.empty_text().isVisible());
  QCOMPARE(list.empty_text().text(),
           QStringLiteral("No feeds entered. You can enter a new feed form the menu."));
  QVERIFY(!list.list().isVisible());
  QCOMPARE(list.Control(kEmptyText), &list.empty_text());
  QCOMPARE(list.Control(kFeedList), &list.list());

  // Menu 136 in its order, Read and Delete greyed.
  QStringList items;
  for (QAction* action : list.menu().actions()) {
    items << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  QCOMPARE(items,
           (QStringList{QStringLiteral("Read"), QStringLiteral("-"), QStringLiteral("Add"),
                        QStringLiteral("Delete"), QStringLiteral("-"), QStringLiteral("Back")}));
  // The greying is worked out in PrepareMenu, so it must run after the list has changed and before
  // the items are looked at.
  list.PrepareMenu();
  QVERIFY(!FindCommand(list.menu(), kRead)->isEnabled());
  QVERIFY(!FindCommand(list.menu(), kDelete)->isEnabled());
  QVERIFY(FindCommand(list.menu(), kAdd)->isEnabled());
  QVERIFY(FindCommand(list.menu(), command::kBack)->isEnabled());
  // Read and Delete do nothing without a selection.
  list.RunCommand(kDelete);
  list.RunCommand(kRead);
  QVERIFY(prompter_.shown.empty());
  // No read was started either. Nothing opened a screen, as no callback was set up to close one.
  QCOMPARE(setup->services->feed_reads().Tracked(), 0u);
}

// The row stays the same after a deletion if it still exists, otherwise row 0 is selected. Rows
// count from 0: deleting row 2 of five leaves row 2 on the former row 3, and deleting row 3 of
// four falls back to row 0.
void PodcastScreensTest::DeleteKeepsThePositionOrFallsBackToTheFirst() {
  const QStringList five = {
      QStringLiteral("http://a.example/1"), QStringLiteral("http://a.example/2"),
      QStringLiteral("http://a.example/3"), QStringLiteral("http://a.example/4"),
      QStringLiteral("http://a.example/5")};
  auto setup = Open(five);
  AppSettings& settings = setup->services->settings();
  PodcastListScreen list(Context(*setup), setup->main_window, settings,
                         setup->services->feed_reads());
  QCOMPARE(ItemsOf(list.list()), five);
  // A filled list starts with its first entry selected, which is why Read and Delete are usable at
  // once.
  QCOMPARE(list.list().currentRow(), 0);
  list.PrepareMenu();
  QVERIFY(FindCommand(list.menu(), kRead)->isEnabled());
  QVERIFY(FindCommand(list.menu(), kDelete)->isEnabled());

  // No: nothing changes.
  list.list().setCurrentRow(2);
  // One answer is used for each question, so it is set again before every deletion.
  prompter_.answers = {BoxAnswer::kNo};
  list.RunCommand(kDelete);
  QCOMPARE(ItemsOf(list.list()), five);
  QCOMPARE(list.list().currentRow(), 2);

  // Entry 2 of 5: entry 2 stays selected, now the former entry 3.
  prompter_.answers = {BoxAnswer::kYes};
  list.RunCommand(kDelete);
  QCOMPARE(settings.Feeds().size(), 4u);
  // The third address is gone, and the others keep their order.
  QCOMPARE(ItemsOf(list.list()), (QStringList{five[0], five[1], five[3], five[4]}));
  QCOMPARE(list.list().currentRow(), 2);
  QCOMPARE(list.list().currentItem()->text(), five[3]);

  // The last entry: the first is selected.
  list.list().setCurrentRow(3);
  prompter_.answers = {BoxAnswer::kYes};
  list.RunCommand(kDelete);
  QCOMPARE(ItemsOf(list.list()), (QStringList{five[0], five[1], five[3]}));
  QCOMPARE(list.list().currentRow(), 0);

  // Down to none: the text shows and the commands grey.
  for (int i = 0; i < 3; ++i) {
    prompter_.answers = {BoxAnswer::kYes};
    list.RunCommand(kDelete);
  }
  QVERIFY(settings.Feeds().empty());
  // The screen was never shown in this test, so isVisible would be false for both widgets.
  // isHidden tells which of the two was hidden on purpose.
  QVERIFY(!list.empty_text().isHidden());
  QVERIFY(list.list().isHidden());
  list.PrepareMenu();
  QVERIFY(!FindCommand(list.menu(), kDelete)->isEnabled());
  // One question answered with No and five with Yes: 1 + 1 + 1 + 3 = 6.
  QCOMPARE(prompter_.shown.size(), 6u);
}

void PodcastScreensTest::DeleteQuestionNamesTheFeed() {
  auto setup = Open({QStringLiteral("http://feeds.example/never-read.xml"),
                     QStringLiteral("http://feeds.example/read.xml")});
  AppSettings& settings = setup->services->settings();
  // Set before the list is built, so that the second feed looks as if a read had already named it.
  settings.Feeds()[1].name = "Point of Inquiry";
  PodcastListScreen list(Context(*setup), setup->main_window, settings,
                         setup->services->feed_reads());
  // Both answers are No, so the two feeds stay and row 1 is still the second feed.
  prompter_.answers = {BoxAnswer::kNo, BoxAnswer::kNo};
  list.RunCommand(kDelete);
  list.list().setCurrentRow(1);
  list.RunCommand(kDelete);
  QCOMPARE(prompter_.shown.size(), 2u);
  // The first box is compared whole, with caption, icon and buttons. For the second only the text
  // can differ, so only that is checked.
  QCOMPARE(prompter_.shown[0],
           (MessageBoxSpec{
               "Are you sure you want to delete the \"http://feeds.example/never-read.xml\" feed?",
               "Delete a feed", BoxIcon::kQuestion, BoxButtons::kYesNo}));
  QCOMPARE(prompter_.shown[1].text,
           std::string("Are you sure you want to delete the \"Point of Inquiry\" feed?"));
}

void PodcastScreensTest::AddFeedChecksTheAddress() {
  auto setup = Open({QStringLiteral("http://feeds.example/first.xml")});
  AppSettings& settings = setup->services->settings();
  const MessageBoxSpec none{"Please enter a URL.", "URL", BoxIcon::kError, BoxButtons::kOk};
  const MessageBoxSpec invalid{"Please enter a valid URL.", "URL", BoxIcon::kError,
                               BoxButtons::kOk};
  // One address as typed. If box is set, the screen must raise it and add nothing; if not, stored
  // is the address that must end up in the settings.
  struct Case {
    QString typed;
    std::optional<MessageBoxSpec> box;  // none: added
    std::string stored;
  };
  // Blanks at both ends are cut before the checks, so a text of blanks counts as no address and
  // not as an invalid one. A blank inside is invalid. An address without a scheme is accepted and
  // stored without one being added.
  const Case cases[] = {
      {QString(), none, {}},
      {QStringLiteral("  \t "), none, {}},
      {QStringLiteral("http://feeds example/rss"), invalid, {}},
      // A scheme and nothing else names no host (the form test alone reads "http://http://").
      {QStringLiteral("http://"), invalid, {}},
      {QStringLiteral(" https:// "), invalid, {}},
      {QStringLiteral("http:///rss.xml"), invalid, {}},
      {QStringLiteral("  http://feeds.example/rss.xml  "), std::nullopt,
       "http://feeds.example/rss.xml"},
      {QStringLiteral("http://feeds.example/rss.xml"), std::nullopt,
       "http://feeds.example/rss.xml"},  // twice is twice
      {QStringLiteral("feeds.example:8000/other.xml"), std::nullopt,
       "feeds.example:8000/other.xml"},
  };
  for (const Case& c : cases) {
    // All cases run within one test function, so init does not clear the boxes between them.
    prompter_.shown.clear();
    // The settings are shared by the cases and grow with each accepted address, so every case
    // compares with the number it started from.
    const std::size_t before = settings.Feeds().size();
    // A new screen for each case, so its field must start empty whatever the case before had
    // typed.
    AddFeedScreen add(Context(*setup), setup->main_window, settings);
    add.show();
    QVERIFY(add.address_field().text().isEmpty());
    QCOMPARE(add.Control(kAddressField), &add.address_field());
    add.address_field().setText(c.typed);
    add.RunCommand(kAdd);
    if (c.box) {
      QCOMPARE(prompter_.shown.size(), 1u);
      QCOMPARE(prompter_.shown[0], *c.box);
      QVERIFY(add.isVisible());  // stays, with the text as typed
      QCOMPARE(add.address_field().text(), c.typed);
      QCOMPARE(settings.Feeds().size(), before);
    } else {
      QVERIFY(prompter_.shown.empty());
      QVERIFY(!add.isVisible());
      QCOMPARE(add.result(), 0);
      QCOMPARE(settings.Feeds().size(), before + 1);
      // A feed just added has its address as its name, and both are the text without the outer
      // blanks.
      QCOMPARE(settings.Feeds().back(), (FeedRecord{c.stored, c.stored}));
    }
  }
}

void PodcastScreensTest::AddFromTheListAppends() {
  auto setup = Open({QStringLiteral("http://feeds.example/first.xml")});
  PodcastListScreen list(Context(*setup), setup->main_window, setup->services->settings(),
                         setup->services->feed_reads());
  bool seen = false;
  // A failed check inside the callback leaves only the callback, not the test function. The flag
  // is tested afterwards to make sure that the callback ran.
  WhenOpen<AddFeedScreen>([&](AddFeedScreen& add) {
    seen = true;
    QCOMPARE(add.parentWidget(), &list);
    add.address_field().setText(QStringLiteral(" http://feeds.example/new.xml "));
    add.RunCommand(kAdd);
  });
  list.RunCommand(kAdd);
  QVERIFY(seen);
  // The test does not call Refresh: the list has to fill itself again when the add screen closes.
  QCOMPARE(ItemsOf(list.list()), (QStringList{QStringLiteral("http://feeds.example/first.xml"),
                                              QStringLiteral("http://feeds.example/new.xml")}));
}

// A channel without a title and a file that is not XML must end differently: the first was read,
// and its empty title replaces the name, while the second gives no title, so the address stays.
void PodcastScreensTest::ReadNamesTheFeedAfterItsChannel_data() {
  QTest::addColumn<QString>("feed");
  QTest::addColumn<QString>("name");
  QTest::newRow("channel title after an item title")
      << QStringLiteral("/feeds/own-correspondent.xml")
      << QStringLiteral("From Our Own Correspondent");
  QTest::newRow("bytes before the declaration")
      << QStringLiteral("/feeds/point-of-inquiry.xml") << QStringLiteral("Point of Inquiry");
  QTest::newRow("no channel title: empty") << QStringLiteral("/feeds/no-title.xml") << QString();
  QTest::newRow("not XML: the name stays")
      << QStringLiteral("/feeds/not-xml.xml")
      << QString::fromStdString(bed_->Url("/feeds/not-xml.xml"));
}

void PodcastScreensTest::ReadNamesTheFeedAfterItsChannel() {
  QFETCH(QString, feed);
  QFETCH(QString, name);
  // The feed is put second, so that the first can show that only the chosen one was renamed.
  auto setup = Open({QStringLiteral("http://feeds.example/first.xml"), feed});
  AppSettings& settings = setup->services->settings();
  PodcastListScreen list(Context(*setup), setup->main_window, settings,
                         setup->services->feed_reads());
  list.list().setCurrentRow(1);
  bool done = false;
  WhenOpen<FeedReadingScreen>([&](FeedReadingScreen& reading) {
    QCOMPARE(reading.parentWidget(), &list);
    QVERIFY(reading.ticket() != 0);
    auto* text = qobject_cast<QLabel*>(reading.Control(kReadingText));
    QVERIFY(text != nullptr);
    QCOMPARE(text->text(), QStringLiteral("Reading RSS feed ..."));
    // The wait runs the event loop, which the result needs to arrive. The screen stays open when
    // the read is done and closes only with Back.
    QTRY_VERIFY_WITH_TIMEOUT(reading.read_done(), kWaitMs);
    QCOMPARE(text->text(), QStringLiteral("Reading RSS feed ..."));  // nothing visible changes
    done = true;
    reading.RunCommand(command::kBack);
  });
  list.RunCommand(kRead);
  // Set only after the checks in the callback, so it stays false if one of them made the callback
  // return early.
  QVERIFY(done);
  QCOMPARE(NameOf(settings, 1), name);
  // The list already shows the new name when the command returns, without a call to Refresh here.
  QCOMPARE(list.list().item(1)->text(), name);
  QCOMPARE(NameOf(settings, 0), QStringLiteral("http://feeds.example/first.xml"));
  // A finished read must not stay on record. The entry may go a little later than the result
  // arrives, so this waits for it.
  QTRY_COMPARE(setup->services->feed_reads().Tracked(), 0u);
}

void PodcastScreensTest::BackAtOnceAndTheNameComesLater() {
  auto setup = Open({QStringLiteral("/feeds/online-marketing.xml")});
  AppSettings& settings = setup->services->settings();
  const QString address = QString::fromStdString(bed_->Url("/feeds/online-marketing.xml"));
  PodcastListScreen list(Context(*setup), setup->main_window, settings,
                         setup->services->feed_reads());
  {
    // The constructor starts the read. The block destroys the screen while the read is still under
    // way, so the result arrives when nothing on screen is waiting for it.
    FeedReadingScreen reading(Context(*setup), list, setup->services->feed_reads(), 0);
    reading.RunCommand(command::kBack);  // before the event loop could deliver anything
    QCOMPARE(reading.result(), 0);
    QVERIFY(!reading.read_done());
  }
  list.Refresh();
  // The event loop has not run yet, so even a freshly filled list still shows the address.
  QCOMPARE(list.list().item(0)->text(), address);
  // The read goes on without its screen, and the list shows the name when it is next filled.
  QTRY_COMPARE_WITH_TIMEOUT(NameOf(settings, 0), QStringLiteral("Online Marketing with RSS Ray"),
                            kWaitMs);
  list.Refresh();
  QCOMPARE(list.list().item(0)->text(), QStringLiteral("Online Marketing with RSS Ray"));
}

// A host name part may have at most 63 characters in DNS, so one of 300 can never be looked up.
// The read must still report that it is done, or its screen would wait for ever, and the name must
// stay as it was.
void PodcastScreensTest::LongHostFailsAndStillReportsDone() {
  const QString address =
      QStringLiteral("http://%1/feeds/online-marketing.xml").arg(QString(300, QLatin1Char('a')));
  auto setup = Open({address});
  FeedReadingScreen reading(Context(*setup), setup->main_window, setup->services->feed_reads(), 0);
  QTRY_VERIFY_WITH_TIMEOUT(reading.read_done(), kWaitMs);
  QCOMPARE(NameOf(setup->services->settings(), 0), address);
}

// The feed read is the one without a title, because its result would empty a name. If the result
// were applied by position, the third feed, now at position 1, would lose its name, and the check
// below would see that.
void PodcastScreensTest::FeedDeletedDuringTheReadIsSkipped() {
  auto setup =
      Open({QStringLiteral("/feeds/online-marketing.xml"), QStringLiteral("/feeds/no-title.xml"),
            QStringLiteral("/feeds/point-of-inquiry.xml")});
  AppSettings& settings = setup->services->settings();
  FeedReadingScreen reading(Context(*setup), setup->main_window, setup->services->feed_reads(), 1);
  // Deleted before the read could report (nothing ran the event loop since it started).
  settings.Feeds().erase(settings.Feeds().begin() + 1);
  QTRY_VERIFY_WITH_TIMEOUT(reading.read_done(), kWaitMs);
  // The feed that moved into position 1 keeps its name: the empty title was not applied to it.
  QCOMPARE(NameOf(settings, 1), QString::fromStdString(bed_->Url("/feeds/point-of-inquiry.xml")));
  QCOMPARE(NameOf(settings, 0), QString::fromStdString(bed_->Url("/feeds/online-marketing.xml")));
}

// Enter in the address field adds the feed; Enter on the list reads the chosen feed.
void PodcastScreensTest::EnterAddsAndReads() {
  auto setup = Open(
      {QStringLiteral("http://feeds.example/first.xml"), QStringLiteral("/feeds/no-title.xml")});
  AppSettings& settings = setup->services->settings();
  PodcastListScreen list(Context(*setup), setup->main_window, settings,
                         setup->services->feed_reads());
  list.show();
  QVERIFY(QTest::qWaitForWindowActive(&list));
  bool added = false;
  WhenOpenThenClose<AddFeedScreen>([&](AddFeedScreen& add) {
    // The keys are sent only when the field has the focus, as they would be for a user who starts
    // typing at once.
    QTRY_VERIFY(add.address_field().hasFocus());
    QTest::keyClicks(&add.address_field(), QStringLiteral("http://feeds.example/new.xml"));
    QTest::keyClick(&add.address_field(), Qt::Key_Return);
    // Return alone must have added the feed and closed the screen, so this is read before the
    // callback does anything else.
    added = !add.isVisible();
  });
  list.RunCommand(kAdd);
  QVERIFY(added);
  QCOMPARE(settings.Feeds().size(), std::size_t{3});
  QCOMPARE(settings.Feeds().back().address, std::string("http://feeds.example/new.xml"));

  bool read = false;
  WhenOpenThenClose<FeedReadingScreen>([&](FeedReadingScreen& reading) {
    QTRY_VERIFY_WITH_TIMEOUT(reading.read_done(), kWaitMs);
    read = true;
    reading.RunCommand(command::kBack);
  });
  // The feed without a title is chosen, because its name becomes empty and so shows that this very
  // feed was read.
  list.list().setCurrentRow(1);
  // The add screen was the active window until it closed, so the list is made active again before
  // it gets a key.
  list.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&list));
  QTest::keyClick(&list.list(), Qt::Key_Return);
  // The reading screen may open only after keyClick has returned, so the flag is waited for and
  // not just checked.
  QTRY_VERIFY_WITH_TIMEOUT(read, kWaitMs);
  QCOMPARE(NameOf(settings, 1), QString());  // the chosen feed was read: it has no title
  list.RunCommand(command::kBack);
}

void PodcastScreensTest::KeysReachEveryCommand() {
  auto setup = Open({QStringLiteral("http://feeds.example/a.xml")});
  PodcastListScreen list(Context(*setup), setup->main_window, setup->services->settings(),
                         setup->services->feed_reads());
  list.show();
  QVERIFY(QTest::qWaitForWindowActive(&list));
  QMenu& menu = list.menu();

  // F10 opens the menu with its first usable item current; the arrows and Enter choose.
  QTest::keyClick(&list.list(), Qt::Key_F10);
  QTRY_VERIFY(menu.isVisible());
  QCOMPARE(menu.activeAction(), FindCommand(menu, kRead));
  // From Read the first Down goes to Add and the second to Delete, as the separator between Read
  // and Add is passed over.
  QTest::keyClick(&menu, Qt::Key_Down);
  QTest::keyClick(&menu, Qt::Key_Down);
  QCOMPARE(menu.activeAction(), FindCommand(menu, kDelete));
  // The answer has to be there before Return, because choosing Delete raises the question straight
  // away.
  prompter_.answers = {BoxAnswer::kNo};
  QTest::keyClick(&menu, Qt::Key_Return);
  QTRY_COMPARE(prompter_.shown.size(), std::size_t{1});
  QCOMPARE(prompter_.shown[0].caption, std::string("Delete a feed"));
  QTRY_VERIFY(!menu.isVisible());

  // Alt+F too, and Escape closes the menu, then the screen ("Back").
  QTest::keyClick(&list.list(), Qt::Key_F, Qt::AltModifier);
  QTRY_VERIFY(menu.isVisible());
  QTest::keyClick(&menu, Qt::Key_Escape);
  QTRY_VERIFY(!menu.isVisible());
  QVERIFY(list.isVisible());
  // With the menu closed, the same key now reaches the screen and has the effect of Back: result 0
  // and the main window's old title.
  QTest::keyClick(&list.list(), Qt::Key_Escape);
  QVERIFY(!list.isVisible());
  QCOMPARE(list.result(), 0);
  QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Kestrune"));
}

// The sizes change after the screens are shown, so the positions must come from laying out again
// and not from the first layout.
void PodcastScreensTest::ResizeLaysOutAgain() {
  auto setup = Open({QStringLiteral("http://feeds.example/a.xml")}, QSize(240, 320));
  PodcastListScreen list(Context(*setup), setup->main_window, setup->services->settings(),
                         setup->services->feed_reads());
  list.show();
  for (const QSize size : {QSize(320, 240), QSize(640, 480)}) {
    list.resize(size);
    QTRY_COMPARE(list.size(), size);
    const QRect client = list.ClientRect();
    // The list fills the client area except for 5 pixels at its right edge.
    QCOMPARE(list.list().geometry(), QRect(0, 0, client.width() - 5, client.height()));
    // The bottom of a QRect is its last row of pixels, so a bar at the lower edge of a 240 pixel
    // high screen ends at 239. For the same reason 1 is added to right() further down.
    QCOMPARE(list.soft_key_bar().geometry().bottom(), size.height() - 1);
    QCOMPARE(list.soft_key_bar().width(), size.width());
  }
  AddFeedScreen add(Context(*setup), list, setup->services->settings());
  add.show();
  add.resize(QSize(400, 300));
  QTRY_COMPARE(add.size(), QSize(400, 300));
  const QWidget* field = add.Control(kAddressField);
  QCOMPARE(field->geometry().right() + 1, add.ClientRect().width() - 5);
  QCOMPARE(add.Control(kAddHelp)->geometry().right() + 1, add.ClientRect().width() - 5);
}

void PodcastScreensTest::ControlsHaveAccessibleNamesAndRoles() {
  auto setup = Open({QStringLiteral("http://feeds.example/a.xml")});
  PodcastListScreen list(Context(*setup), setup->main_window, setup->services->settings(),
                         setup->services->feed_reads());
  AddFeedScreen add(Context(*setup), list, setup->services->settings());
  FeedReadingScreen reading(Context(*setup), list, setup->services->feed_reads(), 0);
  // The type is written out because the three pointers have different types, and a plain list in
  // braces would not compile here.
  for (ScreenDialog* screen : std::initializer_list<ScreenDialog*>{&list, &add, &reading}) {
    CheckScreenParts(*screen);
  }
  CheckNamedRole(list.Control(kEmptyText), QAccessible::StaticText);
  CheckNamedRole(list.Control(kFeedList), QAccessible::List);
  CheckNamedRole(add.Control(kAddHelp), QAccessible::StaticText);
  CheckNamedRole(add.Control(kAddressField), QAccessible::EditableText);
  // Going through all labels also covers those that cannot be fetched with Control.
  for (QLabel* label : add.findChildren<QLabel*>()) {
    CheckNamedRole(label, QAccessible::StaticText);  // "URL:" has no id but a name
  }
  CheckNamedRole(reading.Control(kReadingText), QAccessible::StaticText);
  reading.RunCommand(command::kBack);
  // Building the reading screen started a read. It is waited for here, so that none is left when
  // the services are taken down.
  QTRY_COMPARE(setup->services->feed_reads().Tracked(), 0u);
}

void PodcastScreensTest::Screenshots_data() {
  AddScreenshotSizes();
}

void PodcastScreensTest::Screenshots() {
  QFETCH(QSize, size);
  // The macro declares folder, which the next line uses.
  KESTRUNE_SCREENSHOT_FOLDER(folder);
  const QString prefix = ScreenshotPrefix(folder, "podcast-", size);
  {
    // The setup without feeds lives in a block of its own and is gone before the one with feeds is
    // opened.
    auto setup = Open({}, size);
    PodcastListScreen list(Context(*setup), setup->main_window, setup->services->settings(),
                           setup->services->feed_reads());
    SaveScreenshot(list, prefix, "list-empty");
  }
  auto setup = Open({QStringLiteral("/feeds/online-marketing.xml"),
                     QStringLiteral("/feeds/own-correspondent.xml"),
                     QStringLiteral("/feeds/point-of-inquiry.xml")},
                    size);
  AppSettings& settings = setup->services->settings();
  // Only the first feed gets a name, so the picture shows a title and plain addresses side by
  // side.
  settings.Feeds()[0].name = "Online Marketing with RSS Ray";
  PodcastListScreen list(Context(*setup), setup->main_window, settings,
                         setup->services->feed_reads());
  list.list().setCurrentRow(1);
  SaveScreenshot(list, prefix, "list");
  list.show();
  list.soft_key_bar().OpenMenu();
  QTRY_VERIFY(list.menu().isVisible());
  // The menu is a window of its own and would be missing from a picture of the list, so it is
  // grabbed separately.
  QVERIFY(list.menu().grab().save(prefix + QStringLiteral("list-menu.png")));
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // Under a real X server (xvfb-run) the whole screen shows where the menu opens.
    QTest::qWait(100);
    // Window 0 stands for the whole screen. The short wait before it gives the X server time to
    // draw the menu.
    QVERIFY(list.screen()->grabWindow(0).save(prefix + QStringLiteral("desktop-menu.png")));
  }
  // Closed before the next screens are built, so that the open menu does not get in the way of
  // their pictures.
  list.menu().hide();
  AddFeedScreen add(Context(*setup), list, settings);
  add.address_field().setText(QStringLiteral("http://feeds.example/podcast.xml"));
  SaveScreenshot(add, prefix, "add");
  // This starts a real read of the second feed from the test bed, and the picture is taken without
  // waiting for its end.
  FeedReadingScreen reading(Context(*setup), list, setup->services->feed_reads(), 1);
  SaveScreenshot(reading, prefix, "reading");
  // The read is waited for before the function ends, so its result arrives while the screen, the
  // list and the services still exist.
  QTRY_VERIFY_WITH_TIMEOUT(reading.read_done(), kWaitMs);
}

}  // namespace kestrune

// The application object is created here, before the test class runs, as widgets cannot exist
// without one.
QTEST_MAIN(kestrune::PodcastScreensTest)
#include "podcast_screens_test.moc"
