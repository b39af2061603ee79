// The desktop's media controls driving the program's one player in the test's own process, with
// no bus: where the window would show a box they show none, the volume they set is the one the
// playback pipeline plays at, and a media key ends a test play.

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/desktop/mpris_service.h"
#include "app/screens/station_screen_ids.h"
#include "app/screens/view_test_screen.h"
#include "app_test_support.h"
#include "playback/playback_volume.h"
#include "test_bed.h"
#include "test_bed_support.h"

namespace kestrune {

class MediaControlsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void PlayWithoutFavoritesShowsNoBox();
  void VolumeIsThePipelines();
  void PlayEndsATestPlayFirst();

 private:
  // The window over `stations`, its media controls on no bus, and the volume its pipelines use.
  struct Run {
    QTemporaryDir dir;
    std::shared_ptr<PlaybackVolume> volume = std::make_shared<PlaybackVolume>();
    std::unique_ptr<AppServices> services;
    std::unique_ptr<KestruneApp> app;
    MainWindow* window = nullptr;  // the app's
    std::unique_ptr<MprisService> controls;
  };
  std::unique_ptr<Run> Open(const std::vector<std::pair<std::string, std::string>>& stations);
  static void Close(Run& run);

  std::unique_ptr<testbed::TestBed> bed_;
  ScriptedPrompter prompter_;
  QDBusConnection no_bus_ = QDBusConnection(QStringLiteral("none"));
};

void MediaControlsTest::initTestCase() {
  StartPlayingTestBed(bed_);
}

void MediaControlsTest::cleanupTestCase() {
  bed_.reset();
}

std::unique_ptr<MediaControlsTest::Run> MediaControlsTest::Open(
    const std::vector<std::pair<std::string, std::string>>& stations) {
  auto run = std::make_unique<Run>();
  WriteSettings(SettingsIn(run->dir), stations);
  run->services =
      std::make_unique<AppServices>(SettingsIn(run->dir), bed_->HostPort(), ShortTimeouts());
  run->app = std::make_unique<KestruneApp>(
      *run->services, prompter_, QSize(240, 320),
      GstGraphThread(GstPlaybackPipeline::kRenderLimit, run->volume), nullptr, run->volume);
  run->window = &run->app->window();
  run->window->ResizeClient(QSize(240, 320));
  run->window->show();
  run->controls =
      std::make_unique<MprisService>(run->app->controller(), MprisService::Program{}, no_bus_);
  return run;
}

void MediaControlsTest::Close(Run& run) {
  run.window->RunCommand(command::kClose);
  QTRY_VERIFY_WITH_TIMEOUT(run.app->shut_down(), kWaitMs);
}

void MediaControlsTest::PlayWithoutFavoritesShowsNoBox() {
  auto run = Open({});
  QTRY_VERIFY_WITH_TIMEOUT(!run->app->lists().Refreshing(), kWaitMs);
  prompter_.shown.clear();
  QVERIFY(!run->controls->CanPlay());
  run->controls->Play();
  run->controls->PlayPause();
  // Queued behind both commands, so when it has run they have had their turn.
  bool turn_came = false;
  QMetaObject::invokeMethod(
      run->window, [&turn_came] { turn_came = true; }, Qt::QueuedConnection);
  QTRY_VERIFY(turn_came);
  QVERIFY(prompter_.shown.empty());
  QVERIFY(!run->app->controller().Running());
  // The play button still says why it cannot play.
  run->window->RunCommand(command::kStartPlayer);
  QTRY_COMPARE(prompter_.shown.size(), std::size_t{1});
  // The same command plays once there is a favorite: the silence above was the commands' own.
  StationFields station;
  station.name = "Texas Country";
  station.url = bed_->Url("/texas-country");
  QVERIFY(run->services->favorites().Add(station));
  QVERIFY(run->controls->CanPlay());
  run->controls->Play();
  QTRY_VERIFY(run->app->controller().Running());
  QCOMPARE(prompter_.shown.size(), std::size_t{1});
  Close(*run);
}

void MediaControlsTest::VolumeIsThePipelines() {
  auto run = Open({{"Texas Country", bed_->Url("/texas-country")}});
  // Set before anything plays, taken by the pipeline when it is built.
  run->controls->SetVolume(0.25);
  QCOMPARE(run->controls->Volume(), 0.25);
  run->controls->Play();
  QTRY_COMPARE_WITH_TIMEOUT(run->window->status_text(), QStringLiteral("Playing..."), kWaitMs);
  QCOMPARE(run->volume->ElementLevels(), std::vector<double>{0.25});
  // Changed while playing, and kept within what the element can play without clipping.
  struct Case {
    double asked;
    double held;
  };
  for (const Case& step : {Case{0.5, 0.5}, Case{3.0, 1.0}, Case{-1.0, 0.0}}) {
    run->controls->SetVolume(step.asked);
    QCOMPARE(run->volume->ElementLevels(), std::vector<double>{step.held});
    QCOMPARE(run->controls->Volume(), step.held);
  }
  run->controls->Stop();
  QTRY_VERIFY(run->volume->ElementLevels().empty());
  Close(*run);
}

void MediaControlsTest::PlayEndsATestPlayFirst() {
  auto run = Open({{"Texas Country", bed_->Url("/texas-country")},
                   {"Chicago Fusion Radio", bed_->Url("/chicago-fusion")}});
  MainWindow& window = *run->window;
  KestruneApp& app = *run->app;
  QTRY_VERIFY_WITH_TIMEOUT(!app.lists().Refreshing(), kWaitMs);
  auto test = std::make_unique<ViewTestScreen>(app.commands().StationScreens(window), window,
                                               *app.settings().At(1));
  test->show();
  QTRY_COMPARE_WITH_TIMEOUT(test->Field(station_screen::kPlayerStatusField).text(),
                            QStringLiteral("Playing..."), kWaitMs);
  QCOMPARE(run->controls->PlaybackStatus(), QStringLiteral("Stopped"));

  // The media key plays the selected favorite; the test play ends first, as its screen shows.
  run->controls->Play();
  QTRY_COMPARE(run->controls->PlaybackStatus(), QStringLiteral("Playing"));
  QCOMPARE(test->Field(station_screen::kPlayerStatusField).text(), QStringLiteral("Stopped"));
  QCOMPARE(run->controls->Metadata().value(QStringLiteral("xesam:artist")).toStringList(),
           QStringList{QStringLiteral("Texas Country")});
  QTRY_COMPARE_WITH_TIMEOUT(window.status_text(), QStringLiteral("Playing..."), kWaitMs);
  // Leaving the screen leaves the main player playing.
  test->done(0);
  test.reset();
  QVERIFY(app.controller().Playing());
  Close(*run);
}

}  // namespace kestrune

QTEST_MAIN(kestrune::MediaControlsTest)
#include "media_controls_test.moc"
