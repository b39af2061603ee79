/*
 * Drives DirectoryClient over real loopback connections and checks both ends: what the server
 * recorded and what the caller got back. The tests script a server with answers, redirects or a
 * failure mode, point a client at its host under short time-outs, and compare error number,
 * length, completeness and text. Request fills a buffer the caller owns while Post returns a text
 * of its own, and both are held to the same reading and rewriting rules. Failure to get an answer
 * shows as an error number, but an answer cut short shows only in the complete flag.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "directory/directory_client.h"
#include "directory_test_support.h"
#include "kestrune/build_config.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::RefusingPort;
using testing::ServerMode;

using testing::kHang;
using testing::kTestTimeouts;

// Only the first length characters are answer; the buffer is larger, and what lies behind them
// must not enter the comparison.
std::string Text(const std::vector<char>& buffer, const HttpResult& result) {
  return std::string(buffer.data(), result.length);
}

TEST(DirectoryClientTest, PostCarriesNoBodyAndTheUserAgent) {
  LoopbackServer server;
  server.SetAnswer("/search_links/API1.6/getNews.php", "<n/>");
  DirectoryClient client(server.Host(), kTestTimeouts);
  // The path is handed over already escaped. The server has to see id=A%20B&x=1 unchanged, so the
  // client may neither decode it nor escape the percent sign again.
  const HttpAnswer answer = client.Post("/search_links/API1.6/getNews.php?id=A%20B&x=1");
  ASSERT_TRUE(answer) << answer.error;
  EXPECT_EQ(answer.text, "<n/>");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/search_links/API1.6/getNews.php");
  EXPECT_EQ(requests[0].query, "id=A%20B&x=1");
  EXPECT_EQ(requests[0].user_agent, "Kestrune");
  // A POST without a body still has to state its length as 0.
  EXPECT_EQ(requests[0].content_length, "0");
  EXPECT_EQ(requests[0].body, "");
}

TEST(DirectoryClientTest, GetToAnyHost) {
  LoopbackServer server;
  server.SetAnswer("/feeds/a.xml", "<rss/>");
  // The client's own host cannot be resolved, as .invalid is reserved for that purpose. An answer
  // therefore proves that Request goes to the host it is passed and not to the one from the
  // constructor.
  DirectoryClient client("unused.invalid", kTestTimeouts);
  std::vector<char> buffer(2 * kDirectoryAnswerCapacity);
  const HttpResult result = client.Request(buffer, server.Host(), "/feeds/a.xml", HttpVerb::kGet);
  ASSERT_TRUE(result) << result.error;
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(Text(buffer, result), "<rss/>");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].method, "GET");
}

// Reading goes in pieces of 8192 bytes and continues only while a whole piece still fits; an
// answer is complete only once a further read has met its end. With 16384 bytes, an answer of 8192
// leaves 8192 free and the end is seen. One of 8193 leaves 8191, so every byte is held and the
// answer still counts as incomplete.
TEST(DirectoryClientTest, ReadingRule) {
  struct Case {
    const char* what;
    std::size_t capacity;
    std::size_t answer_size;
    std::size_t length;
    bool complete;
  };
  const Case cases[] = {
      {"no piece fits a 1024-byte buffer", 1024, 100, 0, false},
      {"one piece fits, then the end", 2 * 8192, 100, 100, true},
      {"a whole piece then the end", 2 * 8192, 8192, 8192, true},
      {"the end needs room for one more piece", 2 * 8192, 8193, 8193, false},
      {"an answer over the buffer stops at whole pieces", kDirectoryAnswerCapacity,
       kDirectoryAnswerCapacity + 5000, kDirectoryAnswerCapacity, false},
      {"a buffer that is no multiple of the piece", 3 * 8192 - 1, 5 * 8192, 2 * 8192, false},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    std::string answer(c.answer_size, 'a');
    // Five characters replace five, so the answer keeps the size of the case. The rewritten form
    // "&#38;" is five long as well, which lets one expected length serve both outcomes.
    answer.replace(0, 5, "&amp;");
    server.SetAnswer("/big", answer);
    DirectoryClient client(server.Host(), kTestTimeouts);
    std::vector<char> buffer(c.capacity);
    const HttpResult result = client.Request(buffer, server.Host(), "/big", HttpVerb::kPost);
    // An answer that does not fit is no error; a caller has to look at complete to notice it.
    EXPECT_EQ(result.error, 0) << c.what;
    EXPECT_EQ(result.length, c.length) << c.what;
    EXPECT_EQ(result.complete, c.complete) << c.what;
    if (c.length > 0) {
      // Only a complete answer is rewritten.
      EXPECT_EQ(std::string(buffer.data(), 6), c.complete ? "&#38;a" : "&amp;a") << c.what;
    }
    // Post reads by the same rule into a buffer that grows with the answer.
    const HttpAnswer posted = client.Post("/big", c.capacity);
    EXPECT_EQ(posted.error, 0) << c.what;
    EXPECT_EQ(posted.text.size(), c.length) << c.what;
    if (c.length > 0) {
      EXPECT_EQ(posted.text.substr(0, 6), c.complete ? "&#38;a" : "&amp;a") << c.what;
    }
  }
}

TEST(DirectoryClientTest, FailuresHaveStableNumbers) {
  RefusingPort refused;
  DirectoryClient refusing(refused.Host(), kTestTimeouts);
  EXPECT_EQ(refusing.Post("/x").error, http_error::kCannotConnect);

  // The space cannot stand in a URL, so this is reported as an invalid address and not as a failed
  // connection.
  DirectoryClient bad_host("bad host", kTestTimeouts);
  EXPECT_EQ(bad_host.Post("/x").error, http_error::kInvalidUrl);

  LoopbackServer server;
  DirectoryClient client(server.Host(), kTestTimeouts);
  EXPECT_EQ(client.Post("no-slash").error, http_error::kInvalidUrl);
  EXPECT_EQ(client.Post("/with space").error, http_error::kInvalidUrl);

  // Here the connection is made and then lost, which must give another number than the refused one
  // above.
  server.SetMode(ServerMode::kCloseWithoutAnswer);
  EXPECT_EQ(client.Post("/x").error, http_error::kConnectionAborted);
}

TEST(DirectoryClientTest, RedirectsAreFollowedAndOneThatLeadsNowhereFails) {
  LoopbackServer server;
  LoopbackServer closing;
  closing.SetMode(ServerMode::kCloseWithoutAnswer);
  RefusingPort refused;
  server.SetAnswer("/target", "<ok/>");
  server.SetRedirect("/moved", "http://" + server.Host() + "/target");
  server.SetRedirect("/to-refused", "http://" + refused.Host() + "/x");
  server.SetRedirect("/to-closing", "http://" + closing.Host() + "/x");
  // This target is relative and redirects again, so two hops lead to the refusing port. The error
  // reported is that of the last hop.
  server.SetRedirect("/to-redirect", "/to-refused");
  // The path leads back to itself, so the request ends only because the client gives up following.
  server.SetRedirect("/loop", "/loop");
  server.SetRedirect("/to-https", "https://" + server.Host() + "/target");
  DirectoryClient client(server.Host(), kTestTimeouts);
  struct Case {
    const char* path;
    int error;
  };
  const Case cases[] = {
      {"/to-refused", http_error::kCannotConnect},
      {"/to-closing", http_error::kConnectionAborted},
      {"/to-redirect", http_error::kCannotConnect},
      {"/loop", http_error::kRedirectFailed},
      {"/to-https", http_error::kUnsupportedScheme},
  };
  for (const Case& c : cases) {
    const HttpAnswer answer = client.Post(c.path);
    EXPECT_EQ(answer.error, c.error) << c.path;
    // A failed request hands over no text, so the content of a redirect answer cannot be mistaken
    // for a directory answer.
    EXPECT_EQ(answer.text, "") << c.path;
  }
  // The same client is used after five failures, so this also shows that a failed request leaves
  // it usable.
  const HttpAnswer moved = client.Post("/moved");
  EXPECT_EQ(moved.error, 0);
  EXPECT_EQ(moved.text, "<ok/>");
}

TEST(DirectoryClientTest, RewrittenAnswerIsCutAtTheEndOfTheBuffer) {
  // Each "&Mu;" (4 bytes) becomes "&#924;" (6): the answer fits with a piece to spare, its
  // rewriting does not.
  constexpr std::size_t kCapacity = 4 * 8192;
  std::string answer;
  // 6144 entities make 24576 bytes, exactly three pieces, which leaves a fourth free to meet the
  // end. Rewritten they need 36864 bytes, 4096 more than the 32768 of the buffer.
  while (answer.size() < 3 * 8192) {
    answer += "&Mu;";
  }
  LoopbackServer server;
  server.SetAnswer("/grows", answer);
  DirectoryClient client(server.Host(), kTestTimeouts);
  // The buffer is the front of a larger block, so a write past its end shows.
  std::vector<char> block(kCapacity + 4 * 8192, 'G');
  const std::span<char> buffer(block.data(), kCapacity);
  const HttpResult result = client.Request(buffer, server.Host(), "/grows", HttpVerb::kPost);
  ASSERT_EQ(result.error, 0);
  // The flag speaks of the reading alone: it stays true although the rewritten text is cut.
  EXPECT_TRUE(result.complete);
  std::string rewritten;
  while (rewritten.size() < kCapacity) {
    rewritten += "&#924;";
  }
  EXPECT_EQ(result.length, kCapacity);
  // The cut may fall inside a reference. 5461 whole ones take 32766 bytes, so the last two
  // characters in the buffer are "&#".
  EXPECT_EQ(std::string(block.data(), kCapacity), rewritten.substr(0, kCapacity));
  EXPECT_EQ(std::string(block.begin() + kCapacity, block.end()), std::string(4 * 8192, 'G'));
}

TEST(DirectoryClientTest, UnknownPathStillAnswers) {
  LoopbackServer server;
  DirectoryClient client(server.Host(), kTestTimeouts);
  const HttpAnswer answer = client.Post("/missing");
  // A path the server has no answer for is no failure of the request; the caller sees only an
  // empty text.
  EXPECT_EQ(answer.error, 0);
  EXPECT_EQ(answer.text, "");
}

TEST(DirectoryClientTest, BrokenAnswerKeepsThePartReadUnrewritten) {
  LoopbackServer server;
  server.SetAnswer("/a", "&amp;partial");
  server.SetMode(ServerMode::kCloseMidBody);
  DirectoryClient client(server.Host(), kTestTimeouts);
  std::vector<char> buffer(kDirectoryAnswerCapacity);
  const HttpResult result = client.Request(buffer, server.Host(), "/a", HttpVerb::kPost);
  // Losing the connection within the body gives no error number once the answer has begun. The
  // false complete flag is the sign of it, and the entity stays as it was sent.
  EXPECT_EQ(result.error, 0);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(Text(buffer, result), "&amp;partial");
}

TEST(DirectoryClientTest, SilentServerTimesOut) {
  LoopbackServer server;
  server.SetMode(ServerMode::kNeverAnswer);
  DirectoryClient client(server.Host(), kTestTimeouts);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Post("/x").error, http_error::kTimeout);
  // The time is checked too, because the right error number could also come from a client that
  // gave up far too late.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kHang);
}

// A server that sends a byte now and then is never silent long enough to count as stalled; the
// overall limit still ends the request, with the part read so far.
TEST(DirectoryClientTest, TricklingAnswerEndsAtTheOverallLimit) {
  LoopbackServer server;
  server.SetMode(ServerMode::kTrickle);
  server.SetTrickleInterval(100ms);
  // A byte every 100 ms stays well under the stall limit of 1000 ms, the second value, so only the
  // third one, the overall 2000 ms, can end this request.
  DirectoryClient client(server.Host(), HttpTimeouts{2000ms, 1000ms, 2000ms});
  std::vector<char> buffer(kDirectoryAnswerCapacity);
  // Runs on another thread so that the test can stop waiting after kHang.
  auto request = std::async(std::launch::async, [&] {
    return client.Request(buffer, server.Host(), "/slow", HttpVerb::kPost);
  });
  const bool ended = request.wait_for(kHang) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the request outlived its overall limit by far";
  // get() below waits for the request, so one that is stuck has to be cancelled first or the test
  // would hang there.
  if (!ended) {
    client.Cancel();
  }
  const HttpResult result = request.get();
  if (ended) {
    EXPECT_EQ(result.error, 0);
    EXPECT_FALSE(result.complete);
    EXPECT_GT(result.length, 0u);
    EXPECT_EQ(buffer[0], '<');
  }
}

TEST(DirectoryClientTest, CancelEndsARequestInFlightAndEveryLaterOne) {
  LoopbackServer server;
  server.SetMode(ServerMode::kNeverAnswer);
  // Stall limit far beyond the test: only the cancel can end the request.
  DirectoryClient client(server.Host(), HttpTimeouts{2000ms, 600000ms});
  int error = -1;
  std::thread request([&] { error = client.Post("/x").error; });
  // The request has to be in flight before the cancel; otherwise only the case of a later request
  // would be tested.
  ASSERT_TRUE(server.WaitForRequests(1, kHang));
  client.Cancel();
  // The other thread writes error, so it may be read only after the join.
  request.join();
  EXPECT_EQ(error, http_error::kCancelled);
  EXPECT_EQ(client.Post("/x").error, http_error::kCancelled);
  // The second Post failed without reaching the server: a cancel holds for the client's remaining
  // life.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(DirectoryClientTest, HostFromTheEnvironment) {
  ASSERT_EQ(setenv("KESTRUNE_DIRECTORY", "directory.test:8080", 1), 0);
  EXPECT_EQ(DirectoryHostSetting(), "directory.test:8080");
  // A variable that is set but empty counts as not set, so the built-in host is used.
  ASSERT_EQ(setenv("KESTRUNE_DIRECTORY", "", 1), 0);
  EXPECT_EQ(DirectoryHostSetting(), build_config::kDirectoryHost);
  ASSERT_EQ(unsetenv("KESTRUNE_DIRECTORY"), 0);
  EXPECT_EQ(DirectoryHostSetting(), build_config::kDirectoryHost);
  EXPECT_EQ(DirectoryClient().DirectoryHost(), build_config::kDirectoryHost);
}

}  // namespace
}  // namespace kestrune
