// The news, share and About screens and the main window's commands that open them: the news
// text and where it is kept, the share texts and addresses word for word, the identity line
// with and without an identity (filled in later, never waited for), keys, accessible names and
// roles, and screenshots.

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/kit/screen_ids.h"
#include "app/screens/about_screen.h"
#include "app/screens/news_screen.h"
#include "app/screens/share_screen.h"
#include "app/window/drawing_resources.h"
#include "app/window/favorites_list.h"
#include "kestrune/build_config.h"
#include "screen_test_fixture.h"

namespace kestrune {

namespace {

// Items are single letters counted up from 'a': NewsOf(3) holds a, b and c, and NewsOf(0) is an
// empty list. A count above 26 would run past 'z', so the callers keep to 20 at most.
NewsList NewsOf(int count) {
  NewsList news;
  for (int i = 0; i < count; ++i) {
    news.Add(std::string(1, static_cast<char>('a' + i)));
  }
  return news;
}

// An identity request that waits until the test lets it answer.
class IdentityGate {
 public:
  // Blocks the calling thread, so it has to run on another thread than the test. It reports the
  // question before it waits, and the wait gives up the mutex, which lets Release and WaitAsked
  // in. released_ stays set, so a call that comes after Release returns at once with the same
  // answer.
  DirectoryResult<std::string> Fetch() {
    std::unique_lock lock(mutex_);
    asked_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return answer_;
  }
  // The answer and the flag change under one lock, so Fetch cannot see released_ while answer_
  // still holds the old value. A test that lets Fetch start must call this before it ends, or the
  // asking thread stays blocked.
  void Release(DirectoryResult<std::string> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
    released_ = true;
    // Fetch and WaitAsked wait on the same condition variable for different flags; waking a single
    // waiter could reach the wrong one.
    changed_.notify_all();
  }
  // Returns false when no request comes within kWaitMs. asked_ is kept, so a request that came
  // before this call counts too.
  bool WaitAsked() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return asked_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;                   // guarded by mutex_
  bool released_ = false;                // guarded by mutex_
  DirectoryResult<std::string> answer_;  // guarded by mutex_
};

// The ?, = and & in this address must come out as %3F, %3D and %26 inside a message body. Left
// bare, the & would end the body after os=linux.
const std::string kWeb = "http://kestrune.example/get?os=linux&v=1.8";

}  // namespace

// Each test builds its screens as locals over owner_ and runs their commands directly or through
// key and mouse events. The screens borrow the owner, the settings, the store and the request, so
// those are declared first and destroyed last. Closing a screen is checked by its result, its
// visibility or the title it gives back to the owner.
class InfoScreensTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void NewsComposition();
  void NewsScreenStoresAndShows();
  void NewsScreenShowsEarlierNewsOrNone();
  void ShareCommandLinesWordForWord();
  void ShareAddresses();
  void ShareOpensAndStays();
  void AboutWithIdentity();
  void AboutAsksWithoutFreezing();
  void AboutWithoutIdentityAndNoDirectory();
  void AboutDoneOnTheTouchScreenKind();
  void MainWindowCommands();
  void KeysAndAccessibility();
  void Screenshots_data();
  void Screenshots();

 private:
  // Replaces the owner and destroys the one before, so no screen built over the old widget may
  // still be alive when this is called.
  QWidget* Owner(QSize size = QSize(240, 320)) {
    owner_ = std::make_unique<QWidget>();
    MakeStandIn(*owner_, size);
    return owner_.get();
  }
  // Dereferences owner_, which init() has filled before a test body starts. The default is the
  // touch-screen kind, where About has a Done button; kSmartphone has none.
  ScreenContext Context(PlatformKind kind = PlatformKind::kPocketPc) {
    return ContextOver(*owner_, kind, prompter_);
  }

  std::unique_ptr<QWidget> owner_;
  ScriptedPrompter prompter_;
};

// Qt Test calls this before each test function and before each row of a data-driven one, so
// neither recorded boxes nor a changed window title carry over.
void InfoScreensTest::init() {
  prompter_.Reset();
  Owner();
}

void InfoScreensTest::NewsComposition() {
  QCOMPARE(ComposeNews(NewsOf(0)), std::string());
  // Numbers start at 1, and a blank line follows each item, the last one included.
  QCOMPARE(ComposeNews(NewsOf(3)), std::string("1. a\r\n\r\n2. b\r\n\r\n3. c\r\n\r\n"));
  const std::string eleven = ComposeNews(NewsOf(11));
  QVERIFY(eleven.starts_with("1. a\r\n\r\n2. b\r\n\r\n"));
  QVERIFY(eleven.find("\r\n\r\n9. i\r\n\r\n10. j\r\n\r\n11. k\r\n\r\n") != std::string::npos);
  // Items 1 to 9 take 8 characters each and items 10 and 11 take 9, so 72 + 18 = 90. The exact
  // size shows that nothing else stands between or after the items.
  QCOMPARE(eleven.size(),
           9 * std::string("1. a\r\n\r\n").size() + 2 * std::string("10. j\r\n\r\n").size());
}

void InfoScreensTest::NewsScreenStoresAndShows() {
  AppSettings settings;
  settings.SetLastNews(std::string("1. old\r\n\r\n"));
  const NewsList news = NewsOf(3);
  // The constructor does the storing: a list with items replaces "1. old" in the settings at once,
  // before the screen is shown.
  NewsScreen screen(Context(), *owner_, settings, &news);
  QCOMPARE(screen.windowTitle(), QStringLiteral("News"));
  QCOMPARE(owner_->windowTitle(), QStringLiteral("News"));
  QCOMPARE(settings.LastNews(), OptionalText("1. a\r\n\r\n2. b\r\n\r\n3. c\r\n\r\n"));
  QCOMPARE(screen.Control(news_screen::kNewsText), &screen.news_text());
  // The settings keep \r\n line ends, while the label gets plain \n.
  QCOMPARE(screen.news_text().text(), QStringLiteral("1. a\n\n2. b\n\n3. c\n\n"));
  QCOMPARE(screen.scroll_area().geometry(), screen.ClientRect());
  screen.RunCommand(command::kBack);
  // Back leaves this screen's result at 0, unlike About, which returns command::kBack.
  QCOMPARE(screen.result(), 0);
  QCOMPARE(owner_->windowTitle(), QStringLiteral("Kestrune"));
}

void InfoScreensTest::NewsScreenShowsEarlierNewsOrNone() {
  AppSettings settings;
  settings.SetLastNews(std::string("1. From an earlier run\r\n\r\n"));
  // An empty list and a null pointer must behave alike: the stored text is shown and the settings
  // stay as they were.
  const NewsList empty;
  {
    NewsScreen screen(Context(), *owner_, settings, &empty);
    QCOMPARE(screen.news_text().text(), QStringLiteral("1. From an earlier run\n\n"));
    QCOMPARE(settings.LastNews(), OptionalText("1. From an earlier run\r\n\r\n"));
  }
  {
    NewsScreen screen(Context(), *owner_, settings, nullptr);
    QCOMPARE(screen.news_text().text(), QStringLiteral("1. From an earlier run\n\n"));
  }
  AppSettings none;
  NewsScreen screen(Context(), *owner_, none, nullptr);
  QCOMPARE(screen.news_text().text(), QStringLiteral("No news available."));
  // The fallback sentence is only displayed. If it were stored, a later screen would show it as
  // news from an earlier run.
  QVERIFY(!none.LastNews());
}

void InfoScreensTest::ShareCommandLinesWordForWord() {
  QCOMPARE(SmsCommandLine("http://kestrune.example/"),
           std::string("-SERVICE \"SMS\" -BODY \"Hi! I got a mobile radio player - Kestrune - from "
                       "http://kestrune.example/\""));
  QCOMPARE(EmailCommandLine("http://kestrune.example/"),
           std::string("-SUBJECT \"You can try Kestrune\" -BODY \"Hi! I got a mobile radio player "
                       "called Kestrune on my phone. You can have it too, if you open your phone "
                       "browser and go to http://kestrune.example/\""));
  const std::string email = EmailCommandLine("http://kestrune.example/");
  QCOMPARE(CommandLineOption(email, "-SUBJECT"),
           std::optional<std::string>("You can try Kestrune"));
  QCOMPARE(CommandLineOption(SmsCommandLine("x"), "-SERVICE"), std::optional<std::string>("SMS"));
  // An option that is absent gives no value, which is distinct from an empty string.
  QCOMPARE(CommandLineOption(SmsCommandLine("x"), "-SUBJECT"), std::nullopt);
  // The body runs to the last quotation mark, so an address with one inside stays whole.
  QCOMPARE(CommandLineOption(SmsCommandLine("http://a/\"q\""), "-BODY"),
           std::optional<std::string>(
               "Hi! I got a mobile radio player - Kestrune - from http://a/\"q\""));
}

void InfoScreensTest::ShareAddresses() {
  QCOMPARE(SmsAddress(kWeb).toEncoded(),
           QByteArray("sms:?body=Hi%21%20I%20got%20a%20mobile%20radio%20player%20-%20Kestrune%20-"
                      "%20from%20http%3A%2F%2Fkestrune.example%2Fget%3Fos%3Dlinux%26v%3D1.8"));
  QCOMPARE(EmailAddress(kWeb).toEncoded(),
           QByteArray("mailto:?subject=You%20can%20try%20Kestrune&body=Hi%21%20I%20got%20a%20mobile"
                      "%20radio%20player%20called%20Kestrune%20on%20my%20phone.%20You%20can%20have"
                      "%20it%20too%2C%20if%20you%20open%20your%20phone%20browser%20and%20go%20to"
                      "%20http%3A%2F%2Fkestrune.example%2Fget%3Fos%3Dlinux%26v%3D1.8"));
  QVERIFY(SmsAddress(kWeb).isValid());
  QVERIFY(EmailAddress(kWeb).isValid());
  QCOMPARE(EmailAddress(kWeb).scheme(), QStringLiteral("mailto"));
  // Decoded again, the values are the command line's, word for word.
  const QUrl email = EmailAddress(kWeb);
  const QString query = email.query(QUrl::FullyEncoded);
  // The 6 is the length of "&body=". Searching the fully encoded query matters: an & inside a
  // value is %26 there, so the first match is the real separator, and the body, being last, runs
  // to the end.
  const QString body = query.mid(query.indexOf(QStringLiteral("&body=")) + 6);
  QCOMPARE(QUrl::fromPercentEncoding(body.toUtf8()).toStdString(),
           *CommandLineOption(EmailCommandLine(kWeb), "-BODY"));
  // Letters past ASCII go as UTF-8.
  QVERIFY(SmsAddress("http://caf\xC3\xA9.example/").toEncoded().endsWith("caf%C3%A9.example%2F"));
}

void InfoScreensTest::ShareOpensAndStays() {
  std::vector<QUrl> opened;
  // The opener given here collects the addresses, so the test starts no message or mail program.
  ShareScreen screen(Context(), *owner_, kWeb, [&](const QUrl& url) { opened.push_back(url); });
  screen.show();
  QCOMPARE(screen.windowTitle(), QStringLiteral("Share with a friend"));
  QCOMPARE(owner_->windowTitle(), QStringLiteral("Share with a friend"));
  QCOMPARE(screen.Control(share_screen::kSms), &screen.sms_button());
  QCOMPARE(screen.Control(share_screen::kEmail), &screen.email_button());
  QCOMPARE(screen.sms_button().text(), QStringLiteral("SMS"));
  QCOMPARE(screen.email_button().text(), QStringLiteral("e-mail"));
  QTest::mouseClick(&screen.sms_button(), Qt::LeftButton);
  // A second click on the same button must hand over the address again: opening one neither closes
  // the screen nor disables the button.
  QTest::mouseClick(&screen.sms_button(), Qt::LeftButton);
  QTest::mouseClick(&screen.email_button(), Qt::LeftButton);
  QCOMPARE(opened, (std::vector<QUrl>{SmsAddress(kWeb), SmsAddress(kWeb), EmailAddress(kWeb)}));
  QVERIFY(screen.isVisible());
  QVERIFY(prompter_.shown.empty());
  screen.RunCommand(command::kBack);
  QVERIFY(!screen.isVisible());
  QCOMPARE(owner_->windowTitle(), QStringLiteral("Kestrune"));
}

void InfoScreensTest::AboutWithIdentity() {
  int asked = 0;
  IdentityStore store([&] {
    ++asked;
    return DirectoryResult<std::string>{0, std::string("never")};
  });
  AppSettings settings;
  settings.SetIdentity(std::string("KS-1234"));
  // Seeding comes before the screen is built. With an identity already in the store, About fills
  // its line at once and starts no request, so asked stays 0 and the answer "never" is not
  // fetched.
  store.Seed(settings);
  IdentityRequest request(store);
  AboutScreen about(Context(), *owner_, store, request);
  QCOMPARE(about.windowTitle(), QStringLiteral("About"));
  QCOMPARE(about.identity_line().text(), QStringLiteral("KSID=KS-1234"));
  QCOMPARE(about.Control(about_screen::kIdentityLine), &about.identity_line());
  QCOMPARE(qobject_cast<QLabel*>(about.Control(about_screen::kVersionLine))->text(),
           QStringLiteral("Kestrune 1.8"));
  QCOMPARE(about.web_line().text(), QString::fromUtf8(build_config::kWebAddress));
  QCOMPARE(about.notice_line().text(), QStringLiteral("Copyright (C) The Kestrune developers"));
  QCOMPARE(about.picture().pixmap().size(), QSize(94, 94));
  QCOMPARE(about.Control(about_screen::kBitmap), &about.picture());
  QVERIFY(!request.Running());
  QCOMPARE(asked, 0);
  about.RunCommand(command::kBack);
  QCOMPARE(about.result(), command::kBack);
}

void InfoScreensTest::AboutAsksWithoutFreezing() {
  // Declared before the store because the fetch function refers to it; locals are destroyed in
  // reverse order, so the gate outlives the request that may still be using it.
  IdentityGate held;
  IdentityStore store([&] { return held.Fetch(); });
  IdentityRequest request(store);
  {
    // Opened and closed while the directory has not answered: nothing waits for it.
    AboutScreen about(Context(), *owner_, store, request);
    // Makes sure the request is really under way before the screen closes. Without this the screen
    // could close before the directory was asked, and the case would go untested.
    QVERIFY(held.WaitAsked());
    QCOMPARE(about.identity_line().text(), QStringLiteral("KSID="));
    about.RunCommand(command::kBack);
  }
  AboutScreen about(Context(), *owner_, store, request);
  about.show();
  QCOMPARE(about.identity_line().text(), QStringLiteral("KSID="));
  QVERIFY(request.Running());  // the one request under way serves the new screen too
  // The spy is in place before the gate opens, so the signal cannot slip by between the two.
  QSignalSpy arrived(&request, &IdentityRequest::Arrived);
  held.Release(DirectoryResult<std::string>{0, std::string("KS42")});
  QVERIFY(arrived.wait(kWaitMs));
  QCOMPARE(about.identity_line().text(), QStringLiteral("KSID=KS42"));
  // Two screens were opened but the directory was asked once: the second screen joined the request
  // that the first had started.
  QCOMPARE(store.RequestCount(), 1u);
}

void InfoScreensTest::AboutWithoutIdentityAndNoDirectory() {
  IdentityStore store([] { return DirectoryResult<std::string>{http_error::kCannotConnect, {}}; });
  IdentityRequest request(store);
  AboutScreen about(Context(PlatformKind::kSmartphone), *owner_, store, request);
  // The screen has asked in its constructor already, so the test counts on Arrived coming from the
  // event loop. A failed request must send it as well, and the line then keeps its bare prefix.
  QSignalSpy arrived(&request, &IdentityRequest::Arrived);
  QVERIFY(arrived.wait(kWaitMs));
  QCOMPARE(about.identity_line().text(), QStringLiteral("KSID="));
  QVERIFY(about.done_button() == nullptr);
}

void InfoScreensTest::AboutDoneOnTheTouchScreenKind() {
  AppSettings settings;
  settings.SetIdentity(std::string("KS-1"));
  IdentityStore store([] { return DirectoryResult<std::string>{0, std::string("x")}; });
  store.Seed(settings);
  IdentityRequest request(store);
  AboutScreen about(Context(), *owner_, store, request);
  about.show();
  QVERIFY(about.done_button() != nullptr);
  QCOMPARE(about.done_button()->text(), QStringLiteral("Done"));
  QCOMPARE(about.Control(about_screen::kDone), about.done_button());
  QTest::mouseClick(about.done_button(), Qt::LeftButton);
  QVERIFY(!about.isVisible());
  // Done and Back both close the screen but leave different results, about_screen::kDone here and
  // command::kBack for Back.
  QCOMPARE(about.result(), about_screen::kDone);
  QCOMPARE(owner_->windowTitle(), QStringLiteral("Kestrune"));
}

void InfoScreensTest::MainWindowCommands() {
  QTemporaryDir dir;
  // Writes a settings file without favorites, so the services start from an existing file.
  WriteSettings(SettingsIn(dir), {});
  // No directory answers here (a port nobody listens on): the refresh fails in its own time.
  AppServices services(SettingsIn(dir), "127.0.0.1:9", ShortTimeouts());
  services.set_platform_kind(PlatformKind::kPocketPc);
  services.settings().SetLastNews(std::string("1. Stored news\r\n\r\n"));
  // A screen larger than the smallest, so that fonts sized for it stand out from the defaults.
  KestruneApp app(services, prompter_, QSize(480, 640), GstGraphThread(), nullptr);
  MainWindow& window = app.window();
  window.ResizeClient(QSize(480, 640));
  std::vector<QUrl> opened;
  app.commands().SetUrlOpener([&](const QUrl& url) { opened.push_back(url); });
  window.show();
  // The start-up refresh clears the message line when it ends; let it end first.
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), kWaitMs);

  QString during;
  // The hook is set before the command because RunCommand returns only after the screen has
  // closed. The callback therefore has to run Back itself, or the command would not come back.
  WhenOpen<NewsScreen>([&](NewsScreen& news) {
    // Copied while the screen is open, since the line is empty again once the command returns.
    during = window.message_text();
    QCOMPARE(news.parentWidget(), &window);
    QCOMPARE(news.news_text().text(), QStringLiteral("1. Stored news\n\n"));
    // The screen's soft keys are drawn as large as the main window's.
    const QFont& keys = news.soft_key_bar().button().font();
    QCOMPARE(keys.pixelSize(), MakePixelFont(FontHeightsFor(480).soft_key, true).pixelSize());
    QCOMPARE(keys, window.file_button().font());
    news.RunCommand(command::kBack);
  });
  window.RunCommand(command::kLastNews);
  QCOMPARE(during, QStringLiteral("Getting Last News..."));
  QCOMPARE(window.message_text(), QString());
  // A widget has keyboard focus only in an active window, so the check is dropped where the
  // platform did not activate this one.
  QVERIFY(window.favorites_list().hasFocus() || !window.isActiveWindow());

  WhenOpen<ShareScreen>([&](ShareScreen& share) {
    share.RunCommand(share_screen::kEmail);
    share.RunCommand(command::kBack);
  });
  window.RunCommand(command::kShare);
  // Comparing the whole list shows that the command passed on exactly one address, the one from
  // the build configuration.
  QCOMPARE(opened, std::vector<QUrl>{EmailAddress(build_config::kWebAddress)});

  QString identity_line;
  int result = -1;
  WhenOpen<AboutScreen>([&](AboutScreen& about) {
    QCOMPARE(window.windowTitle(), QStringLiteral("About"));
    identity_line = about.identity_line().text();
    about.RunCommand(command::kBack);
    // Read inside the callback, while the screen still exists. The starting value -1 would show
    // that the callback had not run.
    result = about.result();
  });
  window.RunCommand(command::kAbout);
  QCOMPARE(identity_line, QStringLiteral("KSID=KS-TESTBED-0001"));  // held in the settings
  QCOMPARE(result, command::kBack);
  QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune"));
  window.RunCommand(command::kClose);
  // Closing finishes through the event loop, so the test waits for it before app and services go
  // out of scope.
  QTRY_VERIFY_WITH_TIMEOUT(app.shut_down(), kWaitMs);
}

void InfoScreensTest::KeysAndAccessibility() {
  AppSettings settings;
  NewsScreen news(Context(), *owner_, settings, nullptr);
  std::vector<QUrl> opened;
  ShareScreen share(Context(), *owner_, kWeb, [&](const QUrl& url) { opened.push_back(url); });
  settings.SetIdentity(std::string("KS-1"));
  IdentityStore store([] { return DirectoryResult<std::string>{0, std::string("x")}; });
  store.Seed(settings);
  IdentityRequest request(store);
  AboutScreen about(Context(), *owner_, store, request);

  for (ScreenDialog* screen : std::initializer_list<ScreenDialog*>{&news, &share, &about}) {
    CheckScreenParts(*screen);
  }
  CheckNamedRole(news.Control(news_screen::kNewsText), QAccessible::StaticText);
  CheckNamedRole(&news.scroll_area(), QAccessible::Client);
  CheckNamedRole(&share.sms_button(), QAccessible::Button);
  CheckNamedRole(&share.email_button(), QAccessible::Button);
  // The picture is a QLabel too, so it turns up in this search and is the one label expected to
  // have the Graphic role.
  for (QLabel* label : about.findChildren<QLabel*>()) {
    CheckNamedRole(label,
                   label == &about.picture() ? QAccessible::Graphic : QAccessible::StaticText);
  }
  CheckNamedRole(about.done_button(), QAccessible::Button);

  // Share: Space on the focused button and F10, Enter reach the commands; Escape is "Back".
  share.show();
  // Focus and key handling depend on an active window, so this wait comes before the first key.
  QVERIFY(QTest::qWaitForWindowActive(&share));
  QVERIFY(share.sms_button().hasFocus());
  QTest::keyClick(&share.sms_button(), Qt::Key_Space);
  QTest::keyClick(&share.sms_button(), Qt::Key_Tab);
  QVERIFY(share.email_button().hasFocus());
  QTest::keyClick(&share.email_button(), Qt::Key_Space);
  QCOMPARE(opened, (std::vector<QUrl>{SmsAddress(kWeb), EmailAddress(kWeb)}));
  QTest::keyClick(&share.email_button(), Qt::Key_F10);
  QTRY_VERIFY(share.menu().isVisible());
  // Enter runs whichever entry is highlighted, so the menu has to open with Back already active
  // for the next key to close the screen.
  QCOMPARE(share.menu().activeAction(), FindCommand(share.menu(), command::kBack));
  QTest::keyClick(&share.menu(), Qt::Key_Return);
  QTRY_VERIFY(!share.isVisible());

  // News: the text scrolls with the keys; Alt+F opens the menu; Escape closes.
  const NewsList many = NewsOf(20);
  AppSettings long_news;
  NewsScreen scrolling(Context(), *owner_, long_news, &many);
  scrolling.show();
  // Offscreen, the closed share screen's menu may still be the active widget window when this
  // screen shows, with no window below to take the keys back.
  scrolling.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&scrolling));
  QTRY_VERIFY(scrolling.scroll_area().hasFocus());
  QScrollBar* bar = scrolling.scroll_area().verticalScrollBar();
  QVERIFY(bar->maximum() > 0);
  QTest::keyClick(&scrolling.scroll_area(), Qt::Key_PageDown);
  QVERIFY(bar->value() > 0);
  QTest::keyClick(&scrolling.scroll_area(), Qt::Key_F, Qt::AltModifier);
  QTRY_VERIFY(scrolling.menu().isVisible());
  // Escape works one level at a time: the first closes the menu and leaves the screen open, the
  // second, sent to the scroll area, closes the screen.
  QTest::keyClick(&scrolling.menu(), Qt::Key_Escape);
  QTRY_VERIFY(!scrolling.menu().isVisible());
  QTest::keyClick(&scrolling.scroll_area(), Qt::Key_Escape);
  QVERIFY(!scrolling.isVisible());

  // About: Escape is "Back".
  about.show();
  QVERIFY(QTest::qWaitForWindowActive(&about));
  QTest::keyClick(&about, Qt::Key_Escape);
  QVERIFY(!about.isVisible());
  QCOMPARE(about.result(), command::kBack);
}

void InfoScreensTest::Screenshots_data() {
  AddScreenshotSizes();
}

void InfoScreensTest::Screenshots() {
  QFETCH(QSize, size);
  KESTRUNE_SCREENSHOT_FOLDER(folder);
  const QString prefix = ScreenshotPrefix(folder, "", size);
  // init() has just made an owner of the default size; this replaces it with one of the row's size
  // before a screen is built over it.
  Owner(size);
  AppSettings settings;
  NewsList news;
  news.Add("Welcome to the Kestrune test bed directory.");
  news.Add("Twelve new jazz stations were added this week; search the Jazz genre to find them.");
  news.Add("The directory will be down for maintenance on Sunday from 02:00 to 03:00 UTC.");
  {
    NewsScreen screen(Context(), *owner_, settings, &news);
    SaveScreenshot(screen, prefix, "news");
  }
  {
    // The opener does nothing, because this screen is only drawn.
    ShareScreen screen(Context(), *owner_, build_config::kWebAddress, [](const QUrl&) {});
    SaveScreenshot(screen, prefix, "share");
  }
  settings.SetIdentity(std::string("KS-TESTBED-0001"));
  IdentityStore store([] { return DirectoryResult<std::string>{0, std::string("x")}; });
  // With the identity seeded, the pictures show KS-TESTBED-0001 and do not depend on when a
  // request would answer; the "x" is not used.
  store.Seed(settings);
  IdentityRequest request(store);
  // The two kinds differ by the Done button, so each gets its own picture. The screen is destroyed
  // at the end of each pass, before the next one is built over the same owner.
  for (const PlatformKind kind : {PlatformKind::kPocketPc, PlatformKind::kSmartphone}) {
    AboutScreen screen(Context(kind), *owner_, store, request);
    SaveScreenshot(screen, prefix,
                   kind == PlatformKind::kPocketPc ? "about-touch" : "about-smartphone");
  }
}

}  // namespace kestrune

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(kestrune::InfoScreensTest)
#include "info_screens_test.moc"
