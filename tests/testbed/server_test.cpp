// Life cycle of the test bed: where it listens, that it stops with clients still connected, and
// the program run as a child process.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "loopback_client.h"
#include "test_bed.h"
#include "wire.h"

extern char** environ;

namespace kestrune::testbed {
namespace {

using std::chrono::milliseconds;

TEST(TestBedServerTest, ListensOnLoopbackOnAnEphemeralPort) {
  std::string error;
  std::unique_ptr<TestBed> bed = StartDefaultTestBed(&error);
  ASSERT_TRUE(bed) << error;
  EXPECT_NE(bed->Port(), 0);
  EXPECT_NE(bed->Port(), 8000);
  EXPECT_EQ(bed->BoundAddress(), "127.0.0.1");
  EXPECT_EQ(bed->Url("/x"), "http://127.0.0.1:" + std::to_string(bed->Port()) + "/x");
}

TEST(TestBedServerTest, RefusesWhatItCannotServe) {
  struct Case {
    const char* bind;
    std::string catalogue;
  };
  const Case cases[] = {{"localhost", ""}, {"127.0.0.1", "[catalogue]\nbogus=1\n"}};
  for (const Case& c : cases) {
    TestBedConfig config = DefaultTestBedConfig();
    config.port = 0;
    config.bind_address = c.bind;
    if (!c.catalogue.empty()) {
      config.catalogue_text = c.catalogue;
    }
    std::string error;
    EXPECT_FALSE(TestBed::Start(config, &error)) << c.bind;
    EXPECT_FALSE(error.empty());
  }
}

TEST(TestBedServerTest, StopsWithClientsStillConnected) {
  std::string error;
  std::unique_ptr<TestBed> bed = StartDefaultTestBed(&error);
  ASSERT_TRUE(bed) << error;
  const char* paths[] = {"/texas-country", "/quirk/stall-after-header", "/quirk/never-answer",
                         "/quirk/stall", "/radio-show-net"};
  std::vector<LoopbackClient> clients(10);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    ASSERT_TRUE(clients[i].Connect(bed->Port()));
    ASSERT_TRUE(clients[i].Send(PlayerRequest(paths[i % 5], bed->HostPort())));
  }
  LoopbackClient silent;  // connected, never sends a request
  ASSERT_TRUE(silent.Connect(bed->Port()));
  bed.reset();  // joins every connection thread
  for (LoopbackClient& client : clients) {
    // Whatever was in flight drains, then the connection is closed.
    client.Receive(std::size_t{1} << 24, milliseconds(2000));
    EXPECT_TRUE(client.PeerClosed());
  }
  silent.Receive(1, milliseconds(2000));
  EXPECT_TRUE(silent.PeerClosed());
}

// The program as a child process: `--port 0`, the address it prints, SIGTERM.
TEST(TestBedProgramTest, ServesOnThePrintedPortAndStopsOnSigterm) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string binary = KESTRUNE_TESTBED_BINARY;
  std::string port_flag = "--port";
  std::string zero = "0";
  char* argv[] = {binary.data(), port_flag.data(), zero.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  FILE* child_out = ::fdopen(out[0], "r");
  ASSERT_NE(child_out, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, child_out), nullptr);
  unsigned port = 0;
  ASSERT_EQ(std::sscanf(line, "kestrune-testbed: serving on http://127.0.0.1:%u/", &port), 1)
      << line;
  // With --port 0 the TLS port is a free one too; the CA file lives as long as the program.
  unsigned tls_port = 0;
  ASSERT_NE(std::fgets(line, sizeof line, child_out), nullptr);
  ASSERT_EQ(
      std::sscanf(line, "kestrune-testbed: serving over TLS on https://127.0.0.1:%u/", &tls_port),
      1)
      << line;
  EXPECT_NE(tls_port, 0u);
  EXPECT_NE(tls_port, 8443u);
  char ca_file[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, child_out), nullptr);
  ASSERT_EQ(std::sscanf(line, "kestrune-testbed: CA certificate in %199s", ca_file), 1) << line;
  const std::string ca_pem =
      FetchRaw(static_cast<std::uint16_t>(port), "GET /testbed/ca.pem HTTP/1.0\r\n\r\n");
  std::ifstream ca_in(ca_file);
  const std::string ca_text((std::istreambuf_iterator<char>(ca_in)),
                            std::istreambuf_iterator<char>());
  EXPECT_TRUE(ca_text.starts_with("-----BEGIN CERTIFICATE-----")) << ca_file;
  EXPECT_TRUE(ca_pem.ends_with(ca_text));

  std::string feed = FetchRaw(static_cast<std::uint16_t>(port),
                              "GET /feeds/point-of-inquiry.xml HTTP/1.0\r\n\r\n");
  EXPECT_NE(feed.find("<title>Point of Inquiry</title>"), std::string::npos);
  LoopbackClient station;
  ASSERT_TRUE(station.Connect(static_cast<std::uint16_t>(port)));
  ASSERT_TRUE(station.Send(PlayerRequest("/espn-wwnb", "127.0.0.1")));
  EXPECT_TRUE(station.ReceiveHead().starts_with("ICY 200 OK\r\n"));
  std::string log =
      FetchRaw(static_cast<std::uint16_t>(port), "GET /testbed/requests HTTP/1.0\r\n\r\n");
  EXPECT_NE(log.find("path=\"/espn-wwnb\""), std::string::npos) << log;
  EXPECT_NE(log.find("<header name=\"Accept\">*.*</header>"), std::string::npos);

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(ca_file));
  std::fclose(child_out);
}

}  // namespace
}  // namespace kestrune::testbed
