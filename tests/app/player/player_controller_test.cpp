// The player controller alone, over real stream sessions from the test bed but a scripted graph
// thread in place of the playback pipeline: what the graph reports decides every state, so each
// row of the state table is exact and no audio device is needed.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/kit/event_loop_target.h"
#include "app/player/player_controller.h"
#include "app_test_support.h"
#include "stream/player_progress.h"
#include "stream/graph_thread_params.h"
#include "test_bed.h"
#include "test_bed_support.h"

namespace kestrune {
namespace {

// One report the scripted graph thread sends, or how it ends.
struct GraphStep {
  enum Kind { kBuffering, kPlaying, kReconnecting, kFail } kind;
  int value = 0;  // buffering: percent; reconnecting: the try; fail: the graph's result
};
using GraphScript = std::vector<GraphStep>;

// Runs `script` as soon as the session starts its graph thread, then waits for the stop, unless
// the script ends in a failure.
GraphThreadProc ScriptedGraph(GraphScript script) {
  return [script = std::move(script)](const GraphThreadParams& params) {
    for (const GraphStep& step : script) {
      switch (step.kind) {
        case GraphStep::kBuffering:
          params.notify->Post(Message{UM_PLAYER_PROGRESS, 0, step.value, nullptr});
          break;
        case GraphStep::kPlaying:
          params.notify->Post(Message{UM_PLAYER_PROGRESS, kProgressPlaying, 0, nullptr});
          break;
        case GraphStep::kReconnecting:
          params.notify->Post(
              Message{UM_PLAYER_PROGRESS, kProgressReconnecting, step.value, nullptr});
          break;
        case GraphStep::kFail:
          return step.value;
      }
    }
    params.stop->Wait(std::chrono::hours(1));
    return 0;
  };
}

// The graph for the session now starting: the one script is shared by every session of a test.
struct GraphChoice {
  std::mutex lock;
  GraphScript script;
};

// The states the controller went through, each once in a row, as its observers heard them.
class StateLog {
 public:
  explicit StateLog(PlayerController& controller) : controller_(controller) {
    const auto note = [this] {
      const PlayState state = controller_.State();
      if (states.empty() || states.back() != state) {
        states.push_back(state);
      }
    };
    QObject::connect(&controller, &PlayerController::StateChanged, note);
    QObject::connect(&controller, &PlayerController::StatusLineChanged, note);
  }
  std::vector<PlayState> states;

 private:
  PlayerController& controller_;
};

// The test play's screen, as far as the controller sees it.
class TestPlayScreen final : public PlayerView {
 public:
  explicit TestPlayScreen(PlayerController& controller)
      : target_([this, &controller](
                    Message& message) { controller.OnTestPlayMessage(*this, metadata_, message); },
                [](int) {}) {}
  MessageTarget& Target() override { return target_; }
  bool IsMainPlayer() const override { return false; }
  void SetStatus(const SessionStatus& status) override { statuses.push_back(StatusText(status)); }
  void SetSongLine(const std::string&) override {}
  void SetMessageLine(const std::string&) override {}
  void ShowBox(const MessageBoxSpec& box) override { boxes.push_back(box); }

  std::vector<std::string> statuses;
  std::vector<MessageBoxSpec> boxes;

 private:
  IcyMetadata metadata_;
  EventLoopTarget target_;
};

}  // namespace

class PlayerControllerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void StatesFollowTheSession();
  void TestPlayIsAStateOfItsOwn();
  void NextAndPreviousStepThroughTheFavorites();
  void SelectionStaysOnItsStationWhileFavoritesChange();

 private:
  struct Run {
    QTemporaryDir dir;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<PlayerController> controller;
    std::vector<MessageBoxSpec> boxes;
  };
  std::unique_ptr<Run> Open(GraphScript script);

  std::unique_ptr<testbed::TestBed> bed_;
};

void PlayerControllerTest::initTestCase() {
  StartPlayingTestBed(bed_);
}

void PlayerControllerTest::cleanupTestCase() {
  bed_.reset();
}

std::unique_ptr<PlayerControllerTest::Run> PlayerControllerTest::Open(GraphScript script) {
  auto run = std::make_unique<Run>();
  WriteSettings(SettingsIn(run->dir), {{"Texas Country", bed_->Url("/texas-country")},
                                       {"Chicago Fusion Radio", bed_->Url("/chicago-fusion")},
                                       {"Bad port", "http://127.0.0.1:99999/"}});
  run->services =
      std::make_unique<AppServices>(SettingsIn(run->dir), bed_->HostPort(), ShortTimeouts());
  run->controller =
      std::make_unique<PlayerController>(*run->services, ScriptedGraph(std::move(script)), nullptr);
  run->controller->SetBoxShower(
      [boxes = &run->boxes](const MessageBoxSpec& box) { boxes->push_back(box); });
  return run;
}

void PlayerControllerTest::StatesFollowTheSession() {
  using S = GraphStep;
  using P = PlayState;
  struct Case {
    const char* what;
    GraphScript script;
    std::vector<PlayState> expected;
    std::string status;
    std::string box;  // none when it plays on
  };
  const Case cases[] = {
      {"plays",
       {{S::kBuffering, 40}, {S::kPlaying}},
       {P::kConnecting, P::kBuffering, P::kPlaying},
       "Playing...",
       ""},
      {"reconnects and plays on",
       {{S::kPlaying}, {S::kReconnecting, 1}, {S::kPlaying}},
       {P::kConnecting, P::kPlaying, P::kReconnecting, P::kPlaying},
       "Playing...",
       ""},
      {"buffers", {{S::kBuffering, 40}}, {P::kConnecting, P::kBuffering}, "Buffering 40%", ""},
      {"fails",
       {{S::kBuffering, 10}, {S::kFail, kGraphRenderFailed}},
       {P::kConnecting, P::kBuffering, P::kStopped},
       "Stopped",
       "The audio could not be played!"},
  };
  for (const Case& c : cases) {
    auto run = Open(c.script);
    PlayerController& controller = *run->controller;
    QVERIFY2(controller.State() == PlayState::kStopped, c.what);
    StateLog log(controller);
    controller.Play();
    QTRY_VERIFY2_WITH_TIMEOUT(log.states == c.expected, c.what, kWaitMs);
    QCOMPARE(controller.status_line(), c.status);
    if (c.box.empty()) {
      QVERIFY2(run->boxes.empty(), c.what);
      QVERIFY2(controller.Running(), c.what);
      QVERIFY2((controller.Position() > std::chrono::microseconds{0}) ==
                   (c.expected.back() == PlayState::kPlaying),
               c.what);
      controller.Stop();
      QVERIFY2(controller.State() == PlayState::kStopped, c.what);
      QCOMPARE(controller.status_line(), std::string("Stopped"));
      QCOMPARE(controller.Position(), std::chrono::microseconds{0});
    } else {
      QCOMPARE(run->boxes.size(), std::size_t{1});
      QCOMPARE(run->boxes[0].text, c.box);
      QVERIFY2(!controller.Running(), c.what);
    }
    QVERIFY2(!controller.inhibitor().Held(), c.what);
  }
}

void PlayerControllerTest::TestPlayIsAStateOfItsOwn() {
  auto run = Open({{GraphStep::kPlaying}});
  PlayerController& controller = *run->controller;
  TestPlayScreen screen(controller);
  const auto address = SplitStationAddress(bed_->Url("/chicago-fusion"));
  QVERIFY(address.has_value());

  QVERIFY(controller.StartTestPlay(*address, screen));
  QCOMPARE(controller.State(), PlayState::kTestPlaying);
  QVERIFY(controller.TestPlaying(screen));
  QVERIFY(!controller.Playing());
  // The session's reports go to the screen, not to the main player's status.
  QTRY_VERIFY_WITH_TIMEOUT(!screen.statuses.empty() && screen.statuses.back() == "Playing...",
                           kWaitMs);
  QCOMPARE(controller.State(), PlayState::kTestPlaying);
  QCOMPARE(controller.status_line(), std::string("Stopped"));

  // The main player's Play ends the test play first.
  StateLog log(controller);
  controller.Play();
  QVERIFY(!controller.TestPlaying(screen));
  QTRY_COMPARE_WITH_TIMEOUT(controller.State(), PlayState::kPlaying, kWaitMs);
  QCOMPARE(log.states.front(), PlayState::kConnecting);
  QCOMPARE(controller.CurrentStation()->name, std::string("Texas Country"));

  // A test play stops the main player, and its stop leaves everything stopped.
  QVERIFY(controller.StartTestPlay(*address, screen));
  QCOMPARE(controller.State(), PlayState::kTestPlaying);
  controller.StopTestPlay(screen);
  QCOMPARE(controller.State(), PlayState::kStopped);
  QVERIFY(!controller.Running());
  QVERIFY(screen.boxes.empty());
}

void PlayerControllerTest::NextAndPreviousStepThroughTheFavorites() {
  auto run = Open({{GraphStep::kPlaying}});
  PlayerController& controller = *run->controller;
  QCOMPARE(controller.Selected(), 0);
  // Stopped, a step only selects.
  controller.Step(+1);
  QCOMPARE(controller.Selected(), 1);
  QVERIFY(!controller.Running());
  controller.Step(-1);
  QCOMPARE(controller.Selected(), 0);
  controller.Step(-1);  // nothing before the first
  QCOMPARE(controller.Selected(), 0);

  // Playing, a step plays the next station.
  controller.Play();
  QTRY_COMPARE_WITH_TIMEOUT(controller.State(), PlayState::kPlaying, kWaitMs);
  controller.Step(+1);
  QCOMPARE(controller.Selected(), 1);
  QCOMPARE(controller.CurrentStation()->name, std::string("Chicago Fusion Radio"));
  QTRY_COMPARE_WITH_TIMEOUT(controller.State(), PlayState::kPlaying, kWaitMs);

  // The last favorite's address is no address: the step stops and says so.
  controller.Step(+1);
  QCOMPARE(controller.Selected(), 2);
  QCOMPARE(controller.State(), PlayState::kStopped);
  QCOMPARE(run->boxes.size(), std::size_t{1});
  QCOMPARE(run->boxes[0].text, std::string("Can't parse the station URL!"));
  controller.Step(+1);  // nothing after the last
  QCOMPARE(controller.Selected(), 2);
}

void PlayerControllerTest::SelectionStaysOnItsStationWhileFavoritesChange() {
  auto run = Open({});
  PlayerController& controller = *run->controller;
  FavoritesModel& favorites = run->services->favorites();
  controller.Select(1);
  QSignalSpy changes(&controller, &PlayerController::StateChanged);

  struct Change {
    const char* what;
    std::function<void()> apply;
    int selected;
    const char* name;  // the selected station's
  };
  StationFields first;
  first.name = "New First";
  first.url = bed_->Url("/first");
  const Change changes_table[] = {
      {"a row before it", [&] { QVERIFY(favorites.Remove(0)); }, 0, "Chicago Fusion Radio"},
      {"a row after it", [&] { QVERIFY(favorites.Remove(1)); }, 0, "Chicago Fusion Radio"},
      {"a station added after it", [&] { QVERIFY(favorites.Add(first)); }, 0,
       "Chicago Fusion Radio"},
      {"a refused copy", [&] { QVERIFY(!favorites.Add(first)); }, 0, "Chicago Fusion Radio"},
      {"the selected one: its row", [&] { QVERIFY(favorites.Remove(0)); }, 0, "New First"},
      {"the last one: none", [&] { QVERIFY(favorites.Remove(0)); }, -1, nullptr},
      {"the first added: selected", [&] { QVERIFY(favorites.Add(first)); }, 0, "New First"},
  };
  for (const Change& change : changes_table) {
    change.apply();
    QVERIFY2(controller.Selected() == change.selected, change.what);
    const std::optional<PlayerController::Station> station = controller.CurrentStation();
    QVERIFY2(station.has_value() == (change.name != nullptr), change.what);
    if (change.name != nullptr) {
      QVERIFY2(station->name == change.name, change.what);
    }
  }
  QVERIFY(changes.count() > 0);
}

}  // namespace kestrune

QTEST_MAIN(kestrune::PlayerControllerTest)
#include "player_controller_test.moc"
