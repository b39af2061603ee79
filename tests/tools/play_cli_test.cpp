// kestrune-play as scripts and users run it: a child process, its output lines and exit code.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "scoped_environment.h"
#include "test_bed.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs kestrune-play with `args`; sends SIGINT after `interrupt_after` when given.
Outcome RunPlay(const std::vector<std::string>& args,
                std::optional<std::chrono::milliseconds> interrupt_after = std::nullopt) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
    return {};
  }
  // Everything the child needs is made before fork: the test bed's threads may hold locks.
  std::string binary = KESTRUNE_PLAY_BINARY;
  std::vector<std::string> copies = args;
  std::vector<char*> argv{binary.data()};
  for (std::string& arg : copies) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  UniqueFd out_fd(out_pipe[0]);
  UniqueFd err_fd(err_pipe[0]);
  std::thread interrupter;
  if (interrupt_after) {
    interrupter = std::thread([pid, delay = *interrupt_after] {
      std::this_thread::sleep_for(delay);
      ::kill(pid, SIGINT);
    });
  }
  const auto drain = [](int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  };
  std::string err_text;
  std::thread err_reader([&] { err_text = drain(err_fd.Get()); });
  Outcome outcome;
  outcome.out = drain(out_fd.Get());
  err_reader.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (interrupter.joinable()) {
    interrupter.join();
  }
  outcome.err = err_text;
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

class PlayCliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("KESTRUNE_AUDIO_SINK", "fakesink sync=true", 1);
    testbed::TestBedConfig config = testbed::PlayAtOnceTestBedConfig();
    // Plays at line rate, drops after 5 s and never answers again.
    testbed::StationConfig gone;
    gone.path = "/cli/gone";
    gone.burst_bytes = 0;
    gone.close_after = 5 * 16000;
    gone.answers = 1;
    config.stations.push_back(gone);
    testbed::StationConfig not_audio;  // more bytes of no format at once than are looked at
    not_audio.path = "/cli/not-audio";
    not_audio.garbage_bytes = std::size_t{1} << 20;
    not_audio.burst_bytes = 300000;
    config.stations.push_back(not_audio);
    std::string error;
    bed_ = testbed::TestBed::Start(config, &error).release();
    ASSERT_NE(bed_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete bed_;
    bed_ = nullptr;
  }
  static testbed::TestBed* bed_;
};

testbed::TestBed* PlayCliTest::bed_ = nullptr;

TEST_F(PlayCliTest, PlaysForTheGivenSecondsAndPrintsWhatItShows) {
  const Outcome outcome = RunPlay({"--seconds", "3", bed_->Url("/texas-country")});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.out.rfind("status: Connecting...\nheader: OK\n", 0), 0u) << outcome.out;
  EXPECT_NE(outcome.out.find("format: mp3\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("status: Playing...\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("title: Hank Dalton - Lone Star Morning\n"), std::string::npos);
  EXPECT_TRUE(outcome.out.ends_with("status: Stopped\n")) << outcome.out;
}

// Each format says what it is, plays and shows its title; the probe says it too.
TEST_F(PlayCliTest, PrintsTheFormatItFound) {
  struct Case {
    const char* path;
    const char* format;
    const char* title;
  };
  const Case cases[] = {
      {"/formats/aac", "aac", "Nadia Reyes - Salt Road"},
      {"/formats/vorbis", "ogg-vorbis", "Nadia Reyes - Salt Road"},
      {"/formats/opus", "ogg-opus", "Nadia Reyes - Salt Road"},
      {"/quirk/ogg-as-mpeg", "ogg-vorbis", "Labelled Wrong - Vorbis As MPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome played = RunPlay({"--seconds", "3", bed_->Url(c.path)});
    EXPECT_EQ(played.exit_code, 0) << played.err;
    EXPECT_NE(played.out.find(std::string("format: ") + c.format + "\n"), std::string::npos)
        << played.out;
    EXPECT_NE(played.out.find(std::string("title: ") + c.title + "\n"), std::string::npos)
        << played.out;
    EXPECT_NE(played.out.find("status: Playing...\n"), std::string::npos) << played.out;
    const Outcome probed = RunPlay({"--probe", bed_->Url(c.path)});
    EXPECT_EQ(probed.exit_code, 0) << probed.err;
    EXPECT_TRUE(probed.out.ends_with(std::string("format: ") + c.format + "\n")) << probed.out;
  }
  const Outcome none = RunPlay({"--probe", bed_->Url("/quirk/not-audio")});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_TRUE(none.out.ends_with("status-text: OK\nformat: \n")) << none.out;
}

// Without a decoder for the station's format the session ends at once, naming the package to
// install (GStreamer leaves out elements of rank 0, as if they were not installed).
TEST_F(PlayCliTest, AMissingDecoderNamesItsPackage) {
  ::setenv("GST_PLUGIN_FEATURE_RANK", "avdec_aac:0,avdec_aac_fixed:0,faad:0,fdkaacdec:0", 1);
  const Outcome outcome = RunPlay({"--seconds", "20", bed_->Url("/formats/aac")});
  ::unsetenv("GST_PLUGIN_FEATURE_RANK");
  EXPECT_EQ(outcome.exit_code, 26);
  EXPECT_EQ(outcome.err,
            "error: No AAC decoder is installed! Install the package gstreamer1.0-libav.\n");
  EXPECT_EQ(outcome.out.find("status: Playing..."), std::string::npos) << outcome.out;
  EXPECT_TRUE(outcome.out.ends_with("status: Stopped\n")) << outcome.out;
}

TEST_F(PlayCliTest, InterruptStopsCleanly) {
  const Outcome outcome = RunPlay({bed_->Url("/chicago-fusion")}, 1500ms);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_TRUE(outcome.out.ends_with("status: Stopped\n")) << outcome.out;
}

TEST_F(PlayCliTest, FailuresExitWithTheResultCode) {
  struct Case {
    const char* path;
    int code;
    const char* error;
  };
  const Case cases[] = {
      {"/quirk/404", 11, "error: ICY resource not found!\n"},
      {"/quirk/401", 10, "error: Service unavailable\n"},
      {"/cli/not-audio", 19, "error: Unsupported audio format!\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunPlay({bed_->Url(c.path)});
    EXPECT_EQ(outcome.exit_code, c.code) << c.path;
    EXPECT_EQ(outcome.err, c.error) << c.path;
    EXPECT_TRUE(outcome.out.ends_with("status: Stopped\n")) << outcome.out;
  }
}

TEST_F(PlayCliTest, EveryReconnectionTryHasItsStatusLine) {
  const Outcome outcome = RunPlay({"--seconds", "60", bed_->Url("/cli/gone")});
  EXPECT_EQ(outcome.exit_code, 6);
  EXPECT_EQ(outcome.err, "error: The connection has been closed!\n");
  std::string expected = "status: Playing...\n";
  for (int attempt = 1; attempt <= 5; ++attempt) {
    expected += "status: Reconnecting... (try " + std::to_string(attempt) + " of 5)\n";
  }
  EXPECT_NE(outcome.out.find(expected + "status: Stopped\n"), std::string::npos) << outcome.out;
}

TEST_F(PlayCliTest, AudioThatCannotPlayEndsWithAnError) {
  // A sink that cannot open; --seconds only bounds the test should the session never end.
  ::setenv("KESTRUNE_AUDIO_SINK", "wavenc ! filesink location=/nonexistent-kestrune-dir/x.wav", 1);
  const Outcome outcome = RunPlay({"--seconds", "20", bed_->Url("/texas-country")});
  ::setenv("KESTRUNE_AUDIO_SINK", "fakesink sync=true", 1);
  EXPECT_EQ(outcome.exit_code, 22);
  EXPECT_EQ(outcome.err, "error: The audio could not be played!\n");
  EXPECT_EQ(outcome.out.find("status: Playing..."), std::string::npos) << outcome.out;
  EXPECT_TRUE(outcome.out.ends_with("status: Stopped\n")) << outcome.out;
}

TEST_F(PlayCliTest, ProbePrintsTheHeader) {
  const Outcome icy = RunPlay({"--probe", bed_->Url("/texas-country")});
  EXPECT_EQ(icy.exit_code, 0);
  EXPECT_EQ(icy.out,
            "status-code: 200\nplain-http: 0\ncontent-type: audio/mpeg\nname: Texas Country\n"
            "genre: Country\nbitrate: 128\nstatus-text: OK\nformat: mp3\n");
  const Outcome missing = RunPlay({"--probe", bed_->Url("/quirk/http-404")});
  EXPECT_EQ(missing.exit_code, 0) << "a probe reports the header whatever its status";
  EXPECT_NE(missing.out.find("status-code: 404\nplain-http: 1\n"), std::string::npos)
      << missing.out;
  const Outcome refused = RunPlay({"--probe", "http://127.0.0.1:1/"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err, "error: Can't establish a connection to the host!\n");
}

// What shows is the answer of the station a redirect leads to, never the redirect's own.
TEST_F(PlayCliTest, RedirectsAreFollowedForPlayAndProbe) {
  const Outcome played = RunPlay({"--seconds", "2", bed_->Url("/redirect/302")});
  EXPECT_EQ(played.exit_code, 0) << played.err;
  EXPECT_EQ(played.out.rfind("status: Connecting...\nheader: OK\n", 0), 0u) << played.out;
  EXPECT_NE(played.out.find("status: Playing...\n"), std::string::npos) << played.out;
  const Outcome probed = RunPlay({"--probe", bed_->Url("/redirect/chain-5")});
  EXPECT_EQ(probed.exit_code, 0) << probed.err;
  EXPECT_EQ(probed.out,
            "status-code: 200\nplain-http: 0\ncontent-type: audio/mpeg\nname: Texas Country\n"
            "genre: Country\nbitrate: 128\nstatus-text: OK\nformat: mp3\n");
  for (const char* path : {"/redirect/no-location", "/redirect/loop-a"}) {
    const Outcome refused = RunPlay({"--probe", bed_->Url(path)});
    EXPECT_EQ(refused.exit_code, 20) << path;
    EXPECT_EQ(refused.err, "error: This station is temporarily available on another URL!\n");
    EXPECT_EQ(refused.out, "") << path;
  }
}

TEST_F(PlayCliTest, SecureStationsPlayAndProbeWhenTheirCertificateIsTrusted) {
  const std::string by_name = "https://localhost:" + std::to_string(bed_->TlsPort());
  {
    // The child inherits the trust, as from scripts/play.sh.
    testbed::ScopedEnvironment trust("SSL_CERT_FILE", bed_->CaFile().string());
    const Outcome played = RunPlay({"--seconds", "3", bed_->SecureUrl("/texas-country")});
    EXPECT_EQ(played.exit_code, 0) << played.err;
    EXPECT_NE(played.out.find("status: Playing...\n"), std::string::npos) << played.out;
    EXPECT_NE(played.out.find("title: Hank Dalton - Lone Star Morning\n"), std::string::npos);
    const Outcome probed = RunPlay({"--probe", by_name + "/texas-country"});
    EXPECT_EQ(probed.exit_code, 0) << probed.err;
    EXPECT_EQ(probed.out,
              "status-code: 200\nplain-http: 0\ncontent-type: audio/mpeg\nname: Texas Country\n"
              "genre: Country\nbitrate: 128\nstatus-text: OK\nformat: mp3\n");
  }
  testbed::ScopedEnvironment distrust("SSL_CERT_FILE", std::nullopt);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--probe", by_name + "/texas-country"},
        std::vector<std::string>{bed_->SecureUrl("/texas-country")}}) {
    const Outcome refused = RunPlay(args);
    EXPECT_EQ(refused.exit_code, 24) << args.back();
    EXPECT_EQ(refused.err, "error: The station's certificate can't be trusted!\n");
    EXPECT_EQ(refused.out.find("status: Playing..."), std::string::npos) << refused.out;
  }
}

TEST_F(PlayCliTest, AddressesThatCannotBeSplitAreRefused) {
  const std::string host_port = bed_->HostPort();
  const std::vector<std::string> addresses = {
      "http://" + host_port + "/texas-country\r\nX-Injected: 1",
      "http://" + host_port + "/texas-country\nX-Injected: 1",
      "http://" + host_port + "/texas country",
      "http://127.0.0.1:99999/texas-country",
      "http://127.0.0.1:0/texas-country",
      "http://" + host_port + "x/texas-country",
  };
  for (const std::string& address : addresses) {
    const Outcome outcome = RunPlay({"--probe", address});
    EXPECT_NE(outcome.exit_code, 0) << address;
    EXPECT_EQ(outcome.err, "error: Can't parse the station URL!\n") << address;
    EXPECT_EQ(outcome.out, "") << address;
  }
  for (const testbed::RecordedRequest& request : bed_->Requests()) {
    for (const auto& [name, value] : request.headers) {
      EXPECT_NE(name, "X-Injected") << request.target;
    }
  }
}

TEST_F(PlayCliTest, UsageErrors) {
  EXPECT_EQ(RunPlay({}).exit_code, 64);
  EXPECT_EQ(RunPlay({"--seconds", "x", "a"}).exit_code, 64);
  // A station that fails at once tells a refused value from one taken: without the refusal the
  // run would end with the station's own code.
  for (const char* seconds : {"nan", "inf", "-inf", "-1", "86400.5", "1e300", "-0.5"}) {
    const Outcome outcome = RunPlay({"--seconds", seconds, bed_->Url("/quirk/404")});
    EXPECT_EQ(outcome.exit_code, 64) << seconds;
    EXPECT_NE(outcome.err.find("Usage: kestrune-play"), std::string::npos) << seconds;
  }
  EXPECT_EQ(RunPlay({"--seconds", "86400", bed_->Url("/quirk/404")}).exit_code, 11);
  const Outcome help = RunPlay({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--probe"), std::string::npos);
}

}  // namespace
}  // namespace kestrune
