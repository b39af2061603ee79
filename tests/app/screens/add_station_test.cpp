// The add-station screen against the test bed: the address checks, every outcome of the probe,
// playlists, the question and the new favorite, the report, "Back" during a probe, and the main
// window's command with its refresh queued behind a start-up refresh that is still running.

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

#include "app/kit/screen_ids.h"
#include "app/screens/add_station_screen.h"
#include "app/window/favorites_list.h"
#include "app/window/main_menu.h"
#include "app/window/play_button.h"
#include "loopback_server.h"
#include "playback/stream_error.h"
#include "scoped_environment.h"
#include "screen_test_fixture.h"
#include "test_bed.h"
#include "test_bed_support.h"

// Drives the real screen as a user would, through its address field and commands, with a scripted
// prompter in place of message boxes and a local server in place of the stations. A test opens
// fresh services, runs "Add", lets the event loop turn until the check ends, then reads three
// results: the boxes recorded, the favorites, and the report requests the server received. The
// server and the prompter are shared by the tests, so both are cleared before each one. Reports go
// out in the background, so the notifier must be idle before they are read. The two metatype
// declarations let data tables carry these types.
Q_DECLARE_METATYPE(kestrune::MessageBoxSpec)
Q_DECLARE_METATYPE(kestrune::PlatformKind)

namespace kestrune {

using namespace add_station;

namespace {

// A loopback port that refuses connections: bound, never listening, while this lives.
class RefusedPort {
 public:
  // The port is left at zero, so bind() picks a free one and getsockname() tells which. Without a
  // listen() call, a TCP connect to it is refused. If a step fails, port() stays 0, which a caller
  // has to check before using it.
  RefusedPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname() reads this as the size of the buffer and writes back the size used, so it must
    // be set before the call.
    socklen_t length = sizeof(address);
    if (fd_.Get() >= 0 &&
        ::bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      // The kernel gives the port in network byte order.
      port_ = ntohs(address.sin_port);
    }
  }
  int port() const { return port_; }

 private:
  // Keeping the descriptor keeps the port bound, so no other program can take the number and
  // answer on it during the test.
  UniqueFd fd_;
  int port_ = 0;
};

// What the screen asks about the bed's /texas-country. Several tests share it, so a change to that
// station's name, genre or bitrate has to be made here as well.
const MessageBoxSpec kQuestionTexas =
    AddQuestion("Name: Texas Country\r\nGenre: Country\r\nBitrate: 128\r\n");

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table of
// the slot with the same name, which then runs once for each row, with init() before each row.
class AddStationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void ScreenAsOpened();
  void QuestionText();
  void ChecksTheAddress_data();
  void ChecksTheAddress();
  void ProbeOutcomes_data();
  void ProbeOutcomes();
  void RefusedConnectionShowsTheSessionMessage();
  void CancelKeepsTheTextAndAdd();
  void OkAddsReportsAndCloses_data();
  void OkAddsReportsAndCloses();
  void KnownAddressIsReportedAndCloses();
  void Playlists_data();
  void Playlists();
  void PlaylistsWithoutAPlayableEntry_data();
  void PlaylistsWithoutAPlayableEntry();
  void SecurePlaylistAddsAStreamThatPlaysAfterARestart();
  void RefusedPlaylistEntryNamesItsHost();
  void BackStopsTheProbe();
  void KeysAndAccessibility();
  void ResizeLaysOutAgain();
  void MainWindowQueuesTheRefreshBehindTheStartUpRun();
  void Screenshots_data();
  void Screenshots();

 private:
  // Services with one favorite and a stand-in main window.
  std::unique_ptr<StandInSetup> Open(QSize size = QSize(240, 320),
                                     PlatformKind kind = PlatformKind::kPocketPc) {
    // Favorite 0 is already there, so a count of 1 means nothing was added and a new station lands
    // at index 1. The bed also serves as the directory, which is why reports can be read back from
    // it.
    return OpenStandIn({{"Chicago Fusion Radio", bed_->Url("/chicago-fusion")}}, bed_->HostPort(),
                       size, kind);
  }
  // Binds the screen to prompter_: the boxes it shows are recorded in `shown` and answered from
  // `answers`.
  ScreenContext Context(StandInSetup& setup) { return setup.Context(prompter_); }
  // Types `address`, runs "Add" and waits for the check to end.
  void AddAndWait(AddStationScreen& screen, const QString& address);
  QString Bed(const char* path) const { return QString::fromStdString(bed_->Url(path)); }
  // The url parameters of the reports the bed received.
  std::vector<std::string> Reports() const;

  // Started once in initTestCase() and kept for the whole run, as its port goes into the addresses
  // that the data tables build.
  std::unique_ptr<testbed::TestBed> bed_;
  ScriptedPrompter prompter_;
};

void AddStationTest::initTestCase() {
  // The default stations plus one of this test's own, which has to be in the list before the bed
  // is started with it.
  testbed::TestBedConfig config = testbed::DefaultTestBedConfig();
  testbed::StationConfig not_audio;  // more bytes of no format at once than a probe looks at
  not_audio.path = "/test/not-audio";
  not_audio.garbage_bytes = std::size_t{1} << 20;
  not_audio.burst_bytes = 300000;
  config.stations.push_back(not_audio);
  StartTestBed(bed_, config);
}

void AddStationTest::cleanupTestCase() {
  bed_.reset();
}

// Tests compare the whole list of boxes and reports, so anything left over from an earlier row
// would make them fail.
void AddStationTest::init() {
  prompter_.Reset();
  bed_->ClearRequests();
}

// Answers must be scripted before this call, because the box opens while it runs. If no check is
// under way after "Add", the wait passes at once. On a timeout the macro leaves only this helper:
// the test is marked as failed, but the caller carries on.
void AddStationTest::AddAndWait(AddStationScreen& screen, const QString& address) {
  screen.address_field().setText(address);
  screen.RunCommand(kAdd);
  QTRY_VERIFY_WITH_TIMEOUT(!screen.checking(), kWaitMs);
}

// Gives the values in the order received, one for each report, and skips the other directory
// requests. Call it after the notifier's WaitIdle(), or a report still on its way is missed.
std::vector<std::string> AddStationTest::Reports() const {
  std::vector<std::string> urls;
  for (const testbed::RecordedRequest& request : bed_->DirectoryRequests()) {
    if (request.path.ends_with("reportStation.php")) {
      for (const auto& [name, value] : request.params) {
        if (name == "url") {
          urls.push_back(value);
        }
      }
    }
  }
  return urls;
}

void AddStationTest::ScreenAsOpened() {
  auto setup = Open();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  QCOMPARE(add.windowTitle(), QStringLiteral("Add station"));
  // The main window carries the title of the screen in front of it and gets its own back when the
  // screen closes, as the end of this test shows.
  QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Add station"));
  QCOMPARE(add.help_text().text(),
           QStringLiteral("If you are looking for a station, please go back and use Search from "
                          "the menu. If you'd like to add a streaming URL which is on-line now, "
                          "please enter the URL:"));
  // The ids must lead to the very widgets the accessors give, so pointers are compared, not texts.
  QCOMPARE(add.Control(kHelp), &add.help_text());
  QCOMPARE(add.Control(kAddressField), &add.address_field());
  QCOMPARE(add.Control(kWaitText), &add.wait_text());
  QCOMPARE(add.wait_text().text(), QStringLiteral("Checking the URL... Please wait..."));
  QVERIFY(add.wait_text().isHidden());
  QVERIFY(add.address_field().text().isEmpty());
  QVERIFY(add.address_field().isEnabled());
  // QLineEdit cuts longer text to this length, pasted text included.
  QCOMPARE(add.address_field().maxLength(), 2048);
  // A separator has no text, so it is written as "-"; one comparison then covers the texts, their
  // order and the grouping.
  QStringList items;
  for (QAction* action : add.menu().actions()) {
    items << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  QCOMPARE(items,
           (QStringList{QStringLiteral("Add"), QStringLiteral("-"), QStringLiteral("Back")}));
  add.RunCommand(command::kBack);
  QCOMPARE(add.result(), 0);
  QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Kestrune"));
}

void AddStationTest::QuestionText() {
  // A new header has neither genre nor bitrate, and the name is passed separately. Each part that
  // is present gives one line ending in CRLF; a missing part gives no line at all, not an empty
  // one.
  IcyHeader header;
  QCOMPARE(ComposeAddQuestion(header, ""), std::string());  // a station that tells nothing
  header.genre = "Jazz";
  QCOMPARE(ComposeAddQuestion(header, ""), std::string("Genre: Jazz\r\n"));
  header.bitrate = 64;
  QCOMPARE(ComposeAddQuestion(header, "A"),
           std::string("Name: A\r\nGenre: Jazz\r\nBitrate: 64\r\n"));
  // With the genre gone again, the bitrate moves up to be the first line.
  header.genre.reset();
  QCOMPARE(ComposeAddQuestion(header, ""), std::string("Bitrate: 64\r\n"));
}

void AddStationTest::ChecksTheAddress_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("box");  // the box's text; empty: the probe ran and asked
  QTest::addColumn<QString>("stored");
  // The bed's port is known only at run time, so the addresses are filled in here.
  const QString port = QString::number(bed_->Port());
  QTest::newRow("empty") << QString() << QStringLiteral("Please enter a URL.") << QString();
  QTest::newRow("blanks only") << QStringLiteral(" \t  ") << QStringLiteral("Please enter a URL.")
                               << QString();
  QTest::newRow("blank inside") << QStringLiteral("http://127.0.0.1:%1/texas country").arg(port)
                                << QStringLiteral("Please enter a valid URL.") << QString();
  // The hex escape ends at the "-", which is no hex digit, so the address holds one character of
  // value 1 and then "-country".
  QTest::newRow("control character")
      << QStringLiteral("http://127.0.0.1:%1/texas\x01-country").arg(port)
      << QStringLiteral("Please enter a valid URL.") << QString();
  // "http://" alone passes the form test ("http://http://" has a host) and splits into an empty
  // host, which the probe cannot resolve.
  QTest::newRow("no host") << QStringLiteral("http://")
                           << QStringLiteral("Can't resolve the host address!") << QString();
  // Only the blanks around the address go. A scheme other than http stays in the favorite, though
  // the probe still reaches the station at that host and port.
  QTest::newRow("another scheme, stored as typed")
      << QStringLiteral("  ftp://127.0.0.1:%1/texas-country ").arg(port) << QString()
      << QStringLiteral("ftp://127.0.0.1:%1/texas-country").arg(port);
  QTest::newRow("no scheme, stored as typed")
      << QStringLiteral("127.0.0.1:%1/texas-country").arg(port) << QString()
      << QStringLiteral("127.0.0.1:%1/texas-country").arg(port);
  QTest::newRow("http, stored without the scheme")
      << QStringLiteral("http://127.0.0.1:%1/texas-country").arg(port) << QString()
      << QStringLiteral("127.0.0.1:%1/texas-country").arg(port);
  // The redirect's target is often an edge server of the moment: the favorite keeps the
  // address typed.
  QTest::newRow("through a redirect, stored as typed")
      << QStringLiteral("http://127.0.0.1:%1/redirect/301").arg(port) << QString()
      << QStringLiteral("127.0.0.1:%1/redirect/301").arg(port);
  // A chain of five redirects must still be followed to the station at its end.
  QTest::newRow("through five redirects, stored as typed")
      << QStringLiteral("127.0.0.1:%1/redirect/chain-5").arg(port) << QString()
      << QStringLiteral("127.0.0.1:%1/redirect/chain-5").arg(port);
}

// One body serves both kinds of row: with `box` set the address must be turned down and nothing
// change, with `box` empty the station must be added and reported.
void AddStationTest::ChecksTheAddress() {
  QFETCH(QString, typed);
  QFETCH(QString, box);
  QFETCH(QString, stored);
  auto setup = Open();
  AppSettings& favorites = setup->services->settings();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  // One OK is enough for either kind of row, as it closes the error box or accepts the question.
  prompter_.answers = {BoxAnswer::kOk};
  AddAndWait(add, typed);
  QCOMPARE(prompter_.shown.size(), std::size_t{1});
  if (!box.isEmpty()) {
    const std::string caption = typed == QStringLiteral("http://") ? "Error" : "URL";
    QCOMPARE(prompter_.shown[0],
             (MessageBoxSpec{box.toStdString(), caption, BoxIcon::kError, BoxButtons::kOk}));
    QVERIFY(add.isVisible());
    // The field keeps exactly what was typed, outer blanks included, so the user can correct it.
    QCOMPARE(add.address_field().text(), typed);
    QCOMPARE(favorites.Count(), 1u);
    return;
  }
  QCOMPARE(prompter_.shown[0], kQuestionTexas);
  QVERIFY(!add.isVisible());
  QCOMPARE(favorites.Count(), 2u);
  QCOMPARE(favorites.At(1)->url(), OptionalText(stored.toStdString()));
  QVERIFY(setup->services->notifier().WaitIdle(std::chrono::milliseconds(kWaitMs)));
  QCOMPARE(Reports(), std::vector<std::string>{typed.trimmed().toStdString()});
}

void AddStationTest::ProbeOutcomes_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<MessageBoxSpec>("box");
  QTest::newRow("ICY station") << QStringLiteral("/texas-country") << kQuestionTexas;
  QTest::newRow("HTTP answer with icy lines")
      << QStringLiteral("/radio-show-net")
      << AddQuestion("Name: (- Radio Show Net -)\r\nGenre: Talk\r\nBitrate: 128\r\n");
  QTest::newRow("Icecast answer") << QStringLiteral("/quirk/ice")
                                  << AddQuestion(
                                         "Name: Quirk Icecast\r\nGenre: Test\r\nBitrate: 128\r\n");
  // This station names no genre either, so the question goes from the name straight to the
  // bitrate.
  QTest::newRow("no content type plays as MPEG")
      << QStringLiteral("/quirk/no-content-type")
      << AddQuestion("Name: Quirk No Content Type\r\nBitrate: 128\r\n");
  // A web server that answers properly but sends no icy lines is told apart from a stream in an
  // unknown format: the two cases have different boxes.
  QTest::newRow("HTTP answer without icy lines")
      << QStringLiteral("/feeds/online-marketing.xml") << add_station::NotRadioBox();
  // The probe looks at the bytes, as the player does: a mislabelled or blank content type no
  // longer refuses MP3 (it used to), bytes of no format do.
  QTest::newRow("mp3 labelled aacp")
      << QStringLiteral("/quirk/aacp") << AddQuestion("Bitrate: 128\r\n");
  QTest::newRow("blank content type")
      << QStringLiteral("/quirk/blank-content-type") << AddQuestion("Bitrate: 128\r\n");
  QTest::newRow("aac") << QStringLiteral("/formats/aac")
                       << AddQuestion("Name: Formats AAC\r\nGenre: Test\r\nBitrate: 128\r\n");
  QTest::newRow("ogg opus") << QStringLiteral("/formats/opus")
                            << AddQuestion("Name: Formats Opus\r\nGenre: Test\r\nBitrate: 96\r\n");
  QTest::newRow("aac labelled mpeg")
      << QStringLiteral("/quirk/aac-as-mpeg") << AddQuestion("Bitrate: 128\r\n");
  // The station that initTestCase() adds to the bed.
  QTest::newRow("not audio") << QStringLiteral("/test/not-audio")
                             << add_station::UnsupportedFormatBox();
  // The expected box is taken from the player's own table of stream errors, so this row follows
  // the text when it changes there.
  QTest::newRow("redirect that leads nowhere")
      << QStringLiteral("/redirect/no-location")
      << DescribeStreamError(ToCode(StreamResult::kRedirected)).box;
}

void AddStationTest::ProbeOutcomes() {
  QFETCH(QString, path);
  QFETCH(MessageBoxSpec, box);
  auto setup = Open();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  // Cancel turns down the question, so the rows with a playable station end like the failed ones:
  // the screen open and one favorite.
  prompter_.answers = {BoxAnswer::kCancel};
  add.address_field().setText(Bed(path.toUtf8().constData()));
  // AddAndWait() would return only after the check, so the command is run directly and the state
  // in between is examined before the event loop turns again.
  add.RunCommand(kAdd);
  // While it checks: the field is disabled, the wait text shows and "Add" is greyed.
  QVERIFY(add.checking());
  QVERIFY(!add.address_field().isEnabled());
  QVERIFY(add.wait_text().isVisible());
  // The greying is looked at only after PrepareMenu(), which brings the menu up to date with the
  // state of the screen.
  add.PrepareMenu();
  QVERIFY(!FindCommand(add.menu(), kAdd)->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(!add.checking(), kWaitMs);
  QCOMPARE(prompter_.shown.size(), std::size_t{1});
  QCOMPARE(prompter_.shown[0], box);
  QVERIFY(add.address_field().isEnabled());
  QVERIFY(add.wait_text().isHidden());
  QVERIFY(add.isVisible());
  QCOMPARE(setup->services->settings().Count(), 1u);
}

void AddStationTest::RefusedConnectionShowsTheSessionMessage() {
  RefusedPort refused;
  // Port 0 means the socket could not be set up; the test stops here instead of probing an address
  // that proves nothing.
  QVERIFY(refused.port() != 0);
  auto setup = Open();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  const QString address = QStringLiteral("http://127.0.0.1:%1/station").arg(refused.port());
  // No answer is scripted, as only an error box is expected.
  AddAndWait(add, address);
  QCOMPARE(prompter_.shown.size(), std::size_t{1});
  QCOMPARE(prompter_.shown[0], (MessageBoxSpec{"Can't establish a connection to the host!", "Error",
                                               BoxIcon::kError, BoxButtons::kOk}));
  QVERIFY(add.address_field().isEnabled());
  QVERIFY(add.wait_text().isHidden());
  QCOMPARE(add.address_field().text(), address);
  // After a failure "Add" has to be available again, so that the user can retry without leaving
  // the screen.
  add.PrepareMenu();
  QVERIFY(FindCommand(add.menu(), kAdd)->isEnabled());
}

void AddStationTest::CancelKeepsTheTextAndAdd() {
  auto setup = Open();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  prompter_.answers = {BoxAnswer::kCancel};
  const QString address = Bed("/texas-country");
  AddAndWait(add, address);
  QCOMPARE(prompter_.shown, std::vector<MessageBoxSpec>{kQuestionTexas});
  QVERIFY(add.isVisible());
  QCOMPARE(add.address_field().text(), address);
  QVERIFY(add.address_field().isEnabled());
  add.PrepareMenu();
  QVERIFY(FindCommand(add.menu(), kAdd)->isEnabled());
  QCOMPARE(setup->services->settings().Count(), 1u);
  // Without this wait an empty list would prove nothing, as a report might still be on its way.
  QVERIFY(setup->services->notifier().WaitIdle(std::chrono::milliseconds(kWaitMs)));
  QVERIFY(Reports().empty());
  // And it can be tried again.
  prompter_.answers = {BoxAnswer::kOk};
  // The earlier Cancel must leave nothing behind that blocks a second try with the same text. The
  // prompter is not cleared in between, so it now holds both questions.
  AddAndWait(add, address);
  QVERIFY(!add.isVisible());
  QCOMPARE(setup->services->settings().Count(), 2u);
}

void AddStationTest::OkAddsReportsAndCloses_data() {
  QTest::addColumn<PlatformKind>("kind");
  QTest::newRow("touch screen") << PlatformKind::kPocketPc;
  QTest::newRow("smartphone") << PlatformKind::kSmartphone;
}

void AddStationTest::OkAddsReportsAndCloses() {
  QFETCH(PlatformKind, kind);
  auto setup = Open(QSize(240, 320), kind);
  AppSettings& favorites = setup->services->settings();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  // The blanks and the tab around the address must reach neither the favorite nor the report.
  const QString address = QStringLiteral("  %1\t").arg(Bed("/texas-country"));
  // No answer is scripted here: after Reset() the prompter's reply to the question counts as OK.
  AddAndWait(add, address);
  QVERIFY(!add.isVisible());
  // The result is 0 after "Back" as well, so it does not tell whether a station was added; the
  // favorites do.
  QCOMPARE(add.result(), 0);
  QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Kestrune"));
  QCOMPARE(favorites.Count(), 2u);
  StationFields expected;
  expected.name = "Texas Country";
  expected.url = bed_->HostPort() + "/texas-country";
  expected.genre = "Country";
  expected.bitrate = 128;
  const StationFields& added = favorites.At(1)->fields();
  QCOMPARE(added.name, expected.name);
  QCOMPARE(added.url, expected.url);
  QCOMPARE(added.genre, expected.genre);
  QCOMPARE(added.bitrate, 128);
  // The station's answer gives only name, genre and bitrate. The remaining fields must stay unset
  // or zero and not be made up.
  QVERIFY(!added.web && !added.phone && !added.email);
  QCOMPARE(added.reliability, 0);
  QCOMPARE(added.rating, 0);
  QVERIFY(!added.shoutcast);
  QVERIFY(setup->services->notifier().WaitIdle(std::chrono::milliseconds(kWaitMs)));
  QCOMPARE(Reports(), std::vector<std::string>{bed_->Url("/texas-country")});
}

void AddStationTest::KnownAddressIsReportedAndCloses() {
  auto setup = Open();
  AppSettings& favorites = setup->services->settings();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  // Chicago Fusion is a favorite already; typed without the scheme it is the same address.
  const QString address = Bed("/chicago-fusion").mid(7);
  AddAndWait(add, address);
  // The address is compared with the favorites only after the question is answered with OK, so the
  // question comes first and the "already added" box second.
  QCOMPARE(prompter_.shown.size(), std::size_t{2});
  QCOMPARE(prompter_.shown[0].caption, std::string("Add to Favorites"));
  QCOMPARE(prompter_.shown[1], add_station::AlreadyAddedBox());
  QVERIFY(!add.isVisible());
  QCOMPARE(favorites.Count(), 1u);
  QVERIFY(setup->services->notifier().WaitIdle(std::chrono::milliseconds(kWaitMs)));
  // A known station is reported too, in the form typed, here without a scheme.
  QCOMPARE(Reports(), std::vector<std::string>{address.toStdString()});
}

// `stream` is the entry the playlist leads to. The name comes from the playlist, the genre and
// bitrate from the stream: /texas-country calls itself "Texas Country", but the favorite is named
// "Texas Country (PLS)". A path may start with a marker, "https:" or "no-close-notify:", which
// Playlists() turns into the address of a TLS server.
void AddStationTest::Playlists_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("stream");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("question");
  QTest::newRow("pls") << QStringLiteral("/playlists/texas-country.pls")
                       << QStringLiteral("/texas-country") << QStringLiteral("Texas Country (PLS)")
                       << QStringLiteral(
                              "Name: Texas Country (PLS)\r\nGenre: Country\r\nBitrate: 128\r\n");
  QTest::newRow("m3u")
      << QStringLiteral("/playlists/chicago-fusion.m3u") << QStringLiteral("/chicago-fusion")
      << QStringLiteral("Chicago Fusion Radio (M3U)")
      << QStringLiteral("Name: Chicago Fusion Radio (M3U)\r\nGenre: Jazz\r\nBitrate: 128\r\n");
  // The "&" must come out as a plain character, although XML does not allow it to stand bare in
  // text.
  QTest::newRow("xspf")
      << QStringLiteral("/playlists/quirk-icy.xspf") << QStringLiteral("/quirk/icy")
      << QStringLiteral("Quirk ICY & Friends (XSPF)")
      << QStringLiteral("Name: Quirk ICY & Friends (XSPF)\r\nGenre: Test\r\nBitrate: 128\r\n");
  QTest::newRow("m3u as text/plain, known by its name")
      << QStringLiteral("/playlists/text/chicago-fusion.m3u") << QStringLiteral("/chicago-fusion")
      << QStringLiteral("Chicago Fusion Radio (M3U)")
      << QStringLiteral("Name: Chicago Fusion Radio (M3U)\r\nGenre: Jazz\r\nBitrate: 128\r\n");
  QTest::newRow("pls behind a redirect")
      << QStringLiteral("/playlists/redirect.pls") << QStringLiteral("/texas-country")
      << QStringLiteral("Texas Country (PLS)")
      << QStringLiteral("Name: Texas Country (PLS)\r\nGenre: Country\r\nBitrate: 128\r\n");
  // The same playlist from the test bed's TLS port: read over https, its http entry probed.
  QTest::newRow("pls over https")
      << QStringLiteral("https:/playlists/texas-country.pls") << QStringLiteral("/texas-country")
      << QStringLiteral("Texas Country (PLS)")
      << QStringLiteral("Name: Texas Country (PLS)\r\nGenre: Country\r\nBitrate: 128\r\n");
  // From a TLS server that ends its answer with a bare TCP close (no close_notify), with a
  // Content-Length and without one.
  for (const char* path : {"no-close-notify:/playlists/texas-country.pls",
                           "no-close-notify:/playlists/unsized/texas-country.pls"}) {
    // The path serves as the row's name too, which tells the two rows apart in the test log.
    QTest::newRow(path) << QString::fromUtf8(path) << QStringLiteral("/texas-country")
                        << QStringLiteral("Texas Country (PLS)")
                        << QStringLiteral(
                               "Name: Texas Country (PLS)\r\nGenre: Country\r\nBitrate: 128\r\n");
  }
}

void AddStationTest::Playlists() {
  QFETCH(QString, path);
  QFETCH(QString, stream);
  QFETCH(QString, name);
  QFETCH(QString, question);
  // The bed's certificate comes from its own CA, which OpenSSL finds through this variable. It has
  // to be set before the first TLS connection, hence before the services are opened.
  testbed::ScopedEnvironment trust("SSL_CERT_FILE", bed_->CaFile().string());
  auto setup = Open();
  AppSettings& favorites = setup->services->settings();
  // The favorite from Open() is /chicago-fusion, which the m3u rows add; left in place, it would
  // make them end in the "already added" box. With the list empty the new station is at index 0.
  favorites.ClearFavorites();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  const QString secure = QStringLiteral("https:");
  const QString no_close_notify = QStringLiteral("no-close-notify:");
  // For a path with a marker this address is meaningless and is replaced below.
  QString address = Bed(path.toUtf8().constData());
  if (path.startsWith(secure)) {
    // Cutting the six characters of "https:" leaves "/playlists/texas-country.pls".
    address = QString::fromStdString(bed_->SecureUrl(path.mid(secure.size()).toStdString()));
  } else if (path.startsWith(no_close_notify)) {
    address = QString::fromStdString(bed_->TlsQuirkUrl(
        testbed::TlsQuirk::kNoCloseNotify, path.mid(no_close_notify.size()).toStdString()));
  }
  AddAndWait(add, address);
  QCOMPARE(prompter_.shown, std::vector<MessageBoxSpec>{AddQuestion(question.toStdString())});
  QVERIFY(!add.isVisible());
  QCOMPARE(favorites.Count(), 1u);
  QCOMPARE(favorites.At(0)->name(), OptionalText(name.toStdString()));
  QCOMPARE(favorites.At(0)->url(), OptionalText(bed_->HostPort() + stream.toStdString()));
  QVERIFY(setup->services->notifier().WaitIdle(std::chrono::milliseconds(kWaitMs)));
  // The report names the stream that was found, with its scheme, and not the playlist typed.
  QCOMPARE(Reports(), std::vector<std::string>{bed_->Url(stream.toStdString())});
}

void AddStationTest::PlaylistsWithoutAPlayableEntry_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<MessageBoxSpec>("box");
  // Relative, blank inside, user:password@, not an address.
  QTest::newRow("refused entries only")
      << QStringLiteral("/playlists/refused-only.m3u") << add_station::PlaylistEmptyBox();
  QTest::newRow("empty") << QStringLiteral("/playlists/empty.m3u")
                         << add_station::PlaylistEmptyBox();
  // A playlist that cannot be fetched has a box of its own, so the user can tell it from one with
  // nothing to play.
  QTest::newRow("missing (404)") << QStringLiteral("/playlists/missing.pls")
                                 << add_station::PlaylistUnreadableBox();
}

void AddStationTest::PlaylistsWithoutAPlayableEntry() {
  QFETCH(QString, path);
  QFETCH(MessageBoxSpec, box);
  auto setup = Open();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  const QString address = Bed(path.toUtf8().constData());
  AddAndWait(add, address);
  // The error must be the only box: no question may follow when there is no entry to ask about.
  QCOMPARE(prompter_.shown, std::vector<MessageBoxSpec>{box});
  QVERIFY(add.isVisible());
  QCOMPARE(add.address_field().text(), address);
  QVERIFY(add.address_field().isEnabled());
  QCOMPARE(setup->services->settings().Count(), 1u);
}

void AddStationTest::SecurePlaylistAddsAStreamThatPlaysAfterARestart() {
  // Needed by both halves of the test, the probe here and the player after the restart, as both
  // connect to the bed's TLS port.
  testbed::ScopedEnvironment trust("SSL_CERT_FILE", bed_->CaFile().string());
  const std::string stream = bed_->SecureUrl("/texas-country");
  auto setup = Open();
  {
    AppSettings& favorites = setup->services->settings();
    favorites.ClearFavorites();
    // The block makes the screen end before the services are reset below; it works with their
    // favorites and notifier, which must outlive it.
    AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                         setup->services->notifier());
    add.show();
    AddAndWait(add, Bed("/playlists/secure-only.pls"));
    QCOMPARE(prompter_.shown, std::vector<MessageBoxSpec>{
                                  AddQuestion("Name: Texas Country (secure)\r\nGenre: Country\r\n"
                                              "Bitrate: 128\r\n")});
    QCOMPARE(favorites.Count(), 1u);
    QCOMPARE(favorites.At(0)->url(), OptionalText(stream));  // the scheme stays
  }
  // The second start reads the favorite from the file written here, so this has to succeed before
  // the services go away.
  QVERIFY(setup->services->Save().saved);
  setup->services.reset();

  // The next start: the favorite read back from the file plays from the main window.
  QVERIFY(gst_init_check(nullptr, nullptr, nullptr));
  // GStreamer must be initialised before an element can be registered with it.
  QVERIFY(RegisterIcySourceElement());
  // A fakesink needs no sound device, and with sync=true it consumes the audio at the pace of the
  // clock, as a real output would.
  testbed::ScopedEnvironment sink("KESTRUNE_AUDIO_SINK", "fakesink sync=true");
  // Uses the same settings folder as the first start, so `setup` has to live on although its
  // services are gone.
  AppServices services(SettingsIn(setup->dir), bed_->HostPort(), ShortTimeouts());
  QCOMPARE(services.settings().Count(), 1u);
  QCOMPARE(services.settings().At(0)->url(), OptionalText(stream));
  KestruneApp app(services, prompter_, QSize(240, 320), GstGraphThread(), nullptr);
  MainWindow& window = app.window();
  window.show();
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), kWaitMs);
  // Drops the question from the first half and whatever the start-up showed, so that an empty list
  // below means that playing raised no box.
  prompter_.shown.clear();
  window.favorites_list().setCurrentRow(0);
  window.play_button().click();
  QTRY_COMPARE_WITH_TIMEOUT(window.status_text(), QStringLiteral("Playing..."), kWaitMs);
  // The song title arrives within the stream, so text here shows that data from the station is
  // being read.
  QTRY_VERIFY_WITH_TIMEOUT(!window.song_text().isEmpty(), kWaitMs);
  QVERIFY(prompter_.shown.empty());
  window.RunCommand(command::kClose);
  // The app and the services are locals of this test, so the shutdown has to be complete before
  // they are destroyed.
  QTRY_VERIFY(app.shut_down());
}

void AddStationTest::RefusedPlaylistEntryNamesItsHost() {
  // Typed as "localhost", the playlist's entry is on 127.0.0.1: the box names the entry's host.
  auto setup = Open();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  AddAndWait(add, QStringLiteral("localhost:%1/playlists/not-audio.m3u").arg(bed_->Port()));
  // The usual box for an unknown format with a note appended; icon, caption and buttons stay the
  // same.
  MessageBoxSpec box = add_station::UnsupportedFormatBox();
  box.text += add_station::PlaylistEntryNote("127.0.0.1");
  QCOMPARE(prompter_.shown, std::vector<MessageBoxSpec>{box});
  QCOMPARE(setup->services->settings().Count(), 1u);
}

void AddStationTest::BackStopsTheProbe() {
  auto setup = Open();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  add.address_field().setText(Bed("/quirk/never-answer"));
  add.RunCommand(kAdd);
  QVERIFY(add.checking());
  // Makes sure "Back" interrupts a probe that waits for an answer and not one still connecting. It
  // relies on init() having cleared the requests, or an old one would end the wait at once.
  QTRY_VERIFY_WITH_TIMEOUT(!bed_->Requests().empty(), kWaitMs);  // the station has the request
  add.RunCommand(command::kBack);  // returns once the probe thread has ended
  QVERIFY(!add.checking());
  QVERIFY(!add.isVisible());
  QCOMPARE(add.result(), 0);
  // Lets the events already queued run, so a result the probe posted just before it ended would
  // show its box now and be caught.
  QTest::qWait(0);
  QVERIFY(prompter_.shown.empty());
  QCOMPARE(setup->services->settings().Count(), 1u);
}

void AddStationTest::KeysAndAccessibility() {
  auto setup = Open();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  // Key handling and the popup menu depend on the active window, so typing waits for it.
  QVERIFY(QTest::qWaitForWindowActive(&add));
  QMenu& menu = add.menu();
  QTest::keyClick(&add.address_field(), Qt::Key_F10);
  QTRY_VERIFY(menu.isVisible());
  // "Add" is preselected, so F10 followed by Return runs it with no arrow key between them.
  QCOMPARE(menu.activeAction(), FindCommand(menu, kAdd));
  QTest::keyClick(&menu, Qt::Key_Return);
  QTRY_COMPARE(prompter_.shown.size(), std::size_t{1});
  QCOMPARE(prompter_.shown[0], add_station::NoAddressBox());
  // Enter in the field is "Add" too.
  prompter_.answers = {BoxAnswer::kCancel};
  // The field is still empty after the first try, so the typed keys make up the whole address.
  QTest::keyClicks(&add.address_field(), Bed("/texas-country"));
  QTest::keyClick(&add.address_field(), Qt::Key_Return);
  // Both conditions are needed: the box is recorded while it is being shown, and the check may not
  // have ended at that moment.
  QTRY_VERIFY_WITH_TIMEOUT(prompter_.shown.size() == 2u && !add.checking(), kWaitMs);
  QCOMPARE(prompter_.shown[1], kQuestionTexas);

  CheckScreenParts(add);
  CheckNamedRole(add.Control(kHelp), QAccessible::StaticText);
  CheckNamedRole(add.Control(kAddressField), QAccessible::EditableText);
  CheckNamedRole(add.Control(kWaitText), QAccessible::StaticText);
  // Takes in labels without an id too, so one added later cannot go without a name for screen
  // readers.
  for (QLabel* label : add.findChildren<QLabel*>()) {
    CheckNamedRole(label, QAccessible::StaticText);
  }

  // Escape is "Back".
  QTest::keyClick(&add.address_field(), Qt::Key_Escape);
  QVERIFY(!add.isVisible());
  QCOMPARE(setup->main_window.windowTitle(), QStringLiteral("Kestrune"));
}

void AddStationTest::ResizeLaysOutAgain() {
  auto setup = Open();
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  // Ends with the size it began with, so the layout has to shrink again as well as grow.
  for (const QSize size : {QSize(320, 240), QSize(640, 480), QSize(240, 320)}) {
    add.resize(size);
    // The window system may apply a resize later, so the geometry is read only once the size has
    // arrived.
    QTRY_COMPARE(add.size(), size);
    // Both widgets must end 5 pixels before the right edge. QRect::right() is the last pixel
    // inside, hence the + 1 below: for a client width of 240 the limit is 235 and right() is 234.
    const int right = add.ClientRect().width() - 5;
    QCOMPARE(add.help_text().geometry().right() + 1, right);
    QCOMPARE(add.address_field().geometry().right() + 1, right);
    // The help text wraps and is never cut: the field sits below all of it.
    QVERIFY(add.help_text().height() >= add.help_text().heightForWidth(add.help_text().width()));
    QVERIFY(add.address_field().geometry().top() > add.help_text().geometry().bottom());
    QVERIFY(add.wait_text().geometry().top() > add.address_field().geometry().bottom());
    // Even at 320 by 240, where height is shortest, the wait text has to stay clear of the soft
    // key bar.
    QVERIFY(add.wait_text().geometry().bottom() < add.soft_key_bar().geometry().top());
  }
}

void AddStationTest::MainWindowQueuesTheRefreshBehindTheStartUpRun() {
  // The directory holds its answers, so the start-up refresh is still running when the station
  // is added; the stations themselves come from the test bed.
  testing::LoopbackServer directory;
  const std::string base(kDirectoryBasePath);
  // Every station lookup gets this answer, so "Fresh" in the list later shows that a lookup's
  // result was applied to that row.
  directory.SetAnswer(base + "getStation.php",
                      "<r><station><name>Fresh</name><bitrate>96</bitrate></station></r>");
  directory.SetAnswer(base + "getGenres.php", "<g><genre>Rock</genre></g>");
  directory.SetAnswer(base + "getNews.php", "<n><news>Hello</news></n>");
  directory.SetAnswer(base + "reportStation.php", "<result>OK</result>");
  // Must come before the window opens, or the start-up refresh could be over before the station is
  // added.
  directory.HoldAnswers(true);
  // `directory` is declared before `setup` and so outlives it, which lets the app still reach the
  // server while it shuts down.
  auto setup = OpenWindow(Favorites{{"Chicago Fusion Radio", bed_->Url("/chicago-fusion")}},
                          directory.Host(), prompter_);
  MainWindow& window = *setup->window;
  KestruneApp& app = *setup->app;
  // Once a request has arrived and its answer is held back, the refresh is certain to be under way
  // and unable to finish.
  QVERIFY(directory.WaitForRequests(1, std::chrono::milliseconds(kWaitMs)));
  QVERIFY(app.lists().refresh_worker().IsRunning());

  bool seen = false;
  // Has to be set up before the command below, which returns only after the screen has closed.
  // "Add" merely starts the probe here; its result is handled, the question answered and the
  // screen closed after this function has returned. A failed check in here leaves only the lambda.
  WhenOpen<AddStationScreen>([&](AddStationScreen& add) {
    seen = true;
    QCOMPARE(add.parentWidget(), &window);
    QCOMPARE(window.windowTitle(), QStringLiteral("Add station"));
    add.address_field().setText(Bed("/texas-country"));
    add.RunCommand(kAdd);
  });
  window.RunCommand(command::kAddStation);
  QVERIFY(seen);
  QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune"));
  // The list shows the new station; the refresh is queued and the search items stay greyed.
  QCOMPARE(window.favorites_list().count(), 2);
  QCOMPARE(window.favorites_list().RowText(1), QStringLiteral("Texas Country"));
  // The start-up run is still held, so the refresh for the new station can only wait its turn.
  QVERIFY(app.lists().refresh_worker().Queued());
  window.PrepareMenu();
  QVERIFY(!FindCommand(window.file_menu(), command::kSearchShoutcast)->isEnabled());
  QVERIFY(!FindCommand(window.file_menu(), command::kSearchOther)->isEnabled());

  // Lets the held answers go, which ends the start-up run and makes room for the queued one.
  directory.HoldAnswers(false);
  // The start-up run, the report and the queued run: the new station is looked up too.
  const std::string new_station = "url=" + bed_->HostPort() + "/texas-country";
  const auto looked_up = [&] {
    for (const testing::RecordedRequest& request : directory.Requests()) {
      if (request.path == base + "getStation.php" &&
          QUrl::fromPercentEncoding(QByteArray::fromStdString(request.query))
                  .toStdString()
                  .find(new_station) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  // Waiting for the lookup first means that the idle worker below has got as far as the new
  // station and has not merely finished its start-up run.
  QTRY_VERIFY_WITH_TIMEOUT(looked_up(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().refresh_worker().IsRunning(), kWaitMs);
  window.PrepareMenu();
  QVERIFY(FindCommand(window.file_menu(), command::kSearchShoutcast)->isEnabled());
  // The directory's name has replaced "Texas Country", the name the station gave when it was
  // added.
  QCOMPARE(window.favorites_list().RowText(1), QStringLiteral("Fresh"));
  CloseWindow(app);
}

void AddStationTest::Screenshots_data() {
  AddScreenshotSizes();
}

void AddStationTest::Screenshots() {
  QFETCH(QSize, size);
  KESTRUNE_SCREENSHOT_FOLDER(folder);
  const QString prefix = ScreenshotPrefix(folder, "add-station-", size);
  auto setup = Open(size);
  AddStationScreen add(Context(*setup), setup->main_window, setup->services->favorites(),
                       setup->services->notifier());
  add.show();
  // Being exposed is enough, as no keys are sent and the window need not be active.
  QVERIFY(QTest::qWaitForWindowExposed(&add));
  add.address_field().setText(Bed("/texas-country"));
  CheckAndSave(add, prefix + QStringLiteral("idle.png"));
  // A station that never answers keeps the screen in its checking state for as long as the picture
  // takes.
  add.address_field().setText(Bed("/quirk/never-answer"));
  add.RunCommand(kAdd);
  CheckAndSave(add, prefix + QStringLiteral("checking.png"));
  // Ends the probe, which would otherwise still be waiting when the screen is destroyed.
  add.RunCommand(command::kBack);
}

}  // namespace kestrune

// The Q_OBJECT class is defined in this source file and not in a header, so the code moc generates
// for it is included at the end, where the class is complete.
QTEST_MAIN(kestrune::AddStationTest)
#include "add_station_test.moc"
