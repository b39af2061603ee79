// The program as the desktop preset builds it: linked with that build's settings (generated from
// CMakePresets.json) in place of this build's test-bed ones. It carries no loopback address, has
// no default stations (the community directory's picks make them) and no default feeds, and
// About and the invitation show no web address when the packager set none.

#include <QProcess>
#include <QTest>

#include <string>

#include "app/screens/about_screen.h"
#include "app/screens/share_screen.h"
#include "kestrune/build_config.h"
#include "model/settings_store.h"
#include "screen_test_fixture.h"
#include "scripted_prompter.h"

namespace kestrune {

class DesktopBuildTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    owner_ = std::make_unique<QWidget>();
    MakeStandIn(*owner_, QSize(240, 320));
  }
  void NoLoopbackAddressInTheProgram();
  void DefaultsComeFromTheCommunityDirectory();
  void NoWebAddressShownOrSent();

 private:
  ScreenContext Context() { return ContextOver(*owner_, PlatformKind::kPocketPc, prompter_); }

  std::unique_ptr<QWidget> owner_;
  ScriptedPrompter prompter_;
};

void DesktopBuildTest::NoLoopbackAddressInTheProgram() {
  QProcess strings;
  strings.start(QStringLiteral("strings"), {QStringLiteral(KESTRUNE_DESKTOP_BINARY)});
  QVERIFY(strings.waitForFinished(60000));
  QCOMPARE(strings.exitCode(), 0);
  const QByteArray text = strings.readAllStandardOutput();
  QVERIFY(text.contains("community"));  // the binary was read
  for (const char* loopback : {"127.0.0.1", "localhost", "8000/"}) {
    QVERIFY2(!text.contains(loopback), loopback);
  }
}

void DesktopBuildTest::DefaultsComeFromTheCommunityDirectory() {
  QCOMPARE(std::string(build_config::kDirectoryHost), std::string("community"));
  QVERIFY(build_config::kDefaultStations.empty());
  QVERIFY(build_config::kDefaultFeeds.empty());
  // A first start, or one after a damaged settings file: nothing of the test bed's.
  AppSettings settings;
  ApplyDefaultSettings(settings);
  QCOMPARE(settings.Count(), 0u);
  QCOMPARE(settings.Feeds().size(), std::size_t{0});
}

void DesktopBuildTest::NoWebAddressShownOrSent() {
  QCOMPARE(std::string(build_config::kWebAddress), std::string());
  IdentityStore store([] { return DirectoryResult<std::string>{0, std::string("x")}; });
  AppSettings settings;
  settings.SetIdentity(std::string("KS-1"));
  store.Seed(settings);
  IdentityRequest request(store);
  AboutScreen about(Context(), *owner_, store, request);
  about.show();
  QVERIFY(about.web_line().isHidden());
  // The notice follows the identity line with no empty line between them.
  QVERIFY(about.notice_line().geometry().top() - about.identity_line().geometry().bottom() < 10);
  CheckAndSave(about, ScreenshotFile("about-no-web-address"));
  // The invitation says what the program is, and leaves out where to get it.
  QCOMPARE(*CommandLineOption(SmsCommandLine(build_config::kWebAddress), "-BODY"),
           std::string("Hi! I got a mobile radio player - Kestrune"));
  QCOMPARE(*CommandLineOption(EmailCommandLine(build_config::kWebAddress), "-BODY"),
           std::string("Hi! I got a mobile radio player called Kestrune on my phone."));
  QCOMPARE(SmsAddress(build_config::kWebAddress).toEncoded(),
           QByteArray("sms:?body=Hi%21%20I%20got%20a%20mobile%20radio%20player%20-%20Kestrune"));
}

}  // namespace kestrune

QTEST_MAIN(kestrune::DesktopBuildTest)
#include "desktop_build_test.moc"
