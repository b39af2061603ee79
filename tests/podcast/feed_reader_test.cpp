// The feed readers against real servers on loopback: the test bed's feeds (on its own port), an
// https server, and a scripted server for answers too big, too slow or never sent.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "directory/directory_client.h"
#include "loopback_server.h"
#include "platform/recording_message_target.h"
#include "podcast/feed_reader.h"
#include "test_bed.h"
#include "tls_feed_server.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 20s;  // a bound for a message that must come, never a measured time

HttpTimeouts ShortTimeouts() {
  return HttpTimeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(3000)};
}

class FeedReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testbed::TestBedConfig config = testbed::DefaultTestBedConfig();
    config.port = 0;
    std::string error;
    bed_ = testbed::TestBed::Start(config, &error);
    ASSERT_NE(bed_, nullptr) << error;
  }
  static void TearDownTestSuite() { bed_.reset(); }

  // Reads `address` (as feed 0) and returns what the reader posted.
  FeedReadResult Read(FeedReaders& readers, const std::string& address) {
    const std::uint64_t ticket = ++last_ticket_;
    EXPECT_TRUE(readers.Start(FeedReadRequest{0, address}, ticket));
    std::optional<Message> done = target_.WaitFor(UM_FEED_READ_DONE, kWait);
    if (!done) {
      ADD_FAILURE() << "no UM_FEED_READ_DONE for " << address;
      return {};
    }
    EXPECT_EQ(done->sender, ticket);
    EXPECT_EQ(done->wparam, 0);
    EXPECT_EQ(done->lparam, 0);
    const FeedReadResult* result = done->PayloadAs<FeedReadResult>();
    if (result == nullptr) {
      ADD_FAILURE() << "no result for " << address;
      return {};
    }
    EXPECT_EQ(result->address, address);
    return *result;
  }

  static std::unique_ptr<testbed::TestBed> bed_;  // one for the suite
  DirectoryClient client_{"127.0.0.1:1", ShortTimeouts()};
  RecordingMessageTarget target_;
  std::uint64_t last_ticket_ = 0;
};

std::unique_ptr<testbed::TestBed> FeedReaderTest::bed_;

TEST_F(FeedReaderTest, TestBedFeeds) {
  struct Case {
    const char* path;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"/feeds/online-marketing.xml", "Online Marketing with RSS Ray"},
      {"/feeds/own-correspondent.xml", "From Our Own Correspondent"},  // an item's title first
      {"/feeds/point-of-inquiry.xml", "Point of Inquiry"},  // bytes before the declaration
      {"/feeds/no-title.xml", ""},
      {"/feeds/not-xml.xml", std::nullopt},  // the name stays
      {"/feeds/entities.xml", "Caf\xC3\xA9 & Culture\xC2\xA0Weekly"},
  };
  FeedReaders readers(client_, target_);
  for (const Case& c : cases) {
    const FeedReadResult result = Read(readers, bed_->Url(c.path));
    EXPECT_EQ(result.error, 0) << c.path;
    EXPECT_EQ(result.title, c.title) << c.path;
  }
}

// The test bed listens on a port of its own, so every read above already went to the address's
// port; here the request itself is checked, and an address without a scheme is read as http.
TEST_F(FeedReaderTest, RequestGoesToTheAddressPortWithGet) {
  bed_->ClearRequests();
  FeedReaders readers(client_, target_);
  const std::string address = bed_->HostPort() + "/feeds/online-marketing.xml";
  const FeedReadResult result = Read(readers, address);
  EXPECT_EQ(result.title, "Online Marketing with RSS Ray");
  const auto requests = bed_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/feeds/online-marketing.xml");
}

TEST_F(FeedReaderTest, LongHostFailsAtTheSplitAndStillPostsDone) {
  bed_->ClearRequests();
  FeedReaders readers(client_, target_);
  // One label of 300 letters: no resolver would ever send it anywhere.
  const FeedReadResult host =
      Read(readers, "http://" + std::string(300, 'a') + "/feeds/online-marketing.xml");
  EXPECT_EQ(host.error, http_error::kInvalidUrl);
  EXPECT_FALSE(host.title.has_value());
  const FeedReadResult path = Read(readers, bed_->Url("/" + std::string(255, 'p')));
  EXPECT_EQ(path.error, http_error::kInvalidUrl);
  EXPECT_TRUE(bed_->Requests().empty());
  // 255 characters of host and path are still allowed.
  const FeedReadResult longest =
      Read(readers, bed_->Url("/feeds/no-title.xml?" + std::string(235, 'q')));
  EXPECT_EQ(longest.error, 0);
  EXPECT_EQ(longest.title, "");
}

TEST_F(FeedReaderTest, HttpsFeedWithItsOwnPort) {
  testing::TlsFeedServer server(std::map<std::string, std::string>{
      {"feed.xml",
       "<?xml version=\"1.0\"?><rss><channel><title>Secure Feed</title></channel></rss>"}});
  if (!server.Usable()) {
    GTEST_SKIP() << "openssl is not available";
  }
  FeedReaders trusting(client_, target_, FetchOptions{server.CertificateFile()});
  const FeedReadResult secure = Read(trusting, server.Url("/feed.xml"));
  EXPECT_EQ(secure.error, 0);
  EXPECT_EQ(secure.title, "Secure Feed");

  // Without the certificate among the trusted ones nothing is read and the name stays.
  FeedReaders untrusting(client_, target_);
  const FeedReadResult refused = Read(untrusting, server.Url("/feed.xml"));
  EXPECT_EQ(refused.error, http_error::kSecureChannel);
  EXPECT_FALSE(refused.title.has_value());
}

TEST_F(FeedReaderTest, AnswerIsBoundedByTwoMebibytes) {
  testing::LoopbackServer server;
  const std::string head = "<?xml version=\"1.0\"?><rss><channel><title>Big</title><!--";
  const std::string tail = "--></channel></rss>";
  const auto feed_of = [&](std::size_t size) {
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
  };
  server.SetAnswer("/fits.xml", feed_of(kFeedAnswerCapacity - 2 * kReadPieceSize));
  server.SetAnswer("/big.xml", feed_of(3 * 1024 * 1024));
  FeedReaders readers(client_, target_);

  const FeedReadResult fits = Read(readers, "http://" + server.Host() + "/fits.xml");
  EXPECT_EQ(fits.error, 0);
  EXPECT_EQ(fits.title, "Big");

  const FeedReadResult big = Read(readers, "http://" + server.Host() + "/big.xml");
  EXPECT_EQ(big.error, 0);
  EXPECT_LE(big.answer_length, kFeedAnswerCapacity);
  EXPECT_GT(big.answer_length, kFeedAnswerCapacity - kReadPieceSize);
  EXPECT_FALSE(big.title.has_value());  // cut short: no document
}

// A server that sends a byte now and then never stalls the read; the overall limit ends it.
TEST_F(FeedReaderTest, TricklingFeedEndsAtTheOverallLimit) {
  testing::LoopbackServer server;
  server.SetMode(testing::ServerMode::kTrickle);
  server.SetTrickleInterval(100ms);
  DirectoryClient client("127.0.0.1:1", HttpTimeouts{2000ms, 1000ms, 2000ms});
  FeedReaders readers(client, target_);
  const auto started = std::chrono::steady_clock::now();
  const FeedReadResult result = Read(readers, "http://" + server.Host() + "/slow.xml");
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWait);
  client.Cancel();  // without the limit the read is still going: end it before the join
  EXPECT_FALSE(result.title.has_value());
}

TEST_F(FeedReaderTest, ReadersAreJoinedAfterTheirDone) {
  FeedReaders readers(client_, target_);
  Read(readers, bed_->Url("/feeds/online-marketing.xml"));
  Read(readers, bed_->Url("/feeds/point-of-inquiry.xml"));
  readers.Reap();
  EXPECT_EQ(readers.Tracked(), 0u);
}

// At shutdown the client is cancelled first; a read that hangs on a silent server then ends and
// is joined, and it still reports.
TEST_F(FeedReaderTest, CancelledReadEndsAndIsJoined) {
  testing::LoopbackServer server;
  server.SetMode(testing::ServerMode::kNeverAnswer);
  DirectoryClient client("127.0.0.1:1", HttpTimeouts{std::chrono::milliseconds(60000),
                                                     std::chrono::milliseconds(60000)});
  auto readers = std::make_unique<FeedReaders>(client, target_);
  ASSERT_TRUE(readers->Start(FeedReadRequest{3, "http://" + server.Host() + "/slow.xml"}, 9));
  ASSERT_TRUE(server.WaitForRequests(1, kWait));
  EXPECT_EQ(readers->Tracked(), 1u);
  client.Cancel();
  readers.reset();  // joins
  std::optional<Message> done = target_.WaitFor(UM_FEED_READ_DONE, kWait);
  ASSERT_TRUE(done.has_value());
  const FeedReadResult* result = done->PayloadAs<FeedReadResult>();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->index, 3u);
  EXPECT_EQ(result->error, http_error::kCancelled);
  EXPECT_FALSE(result->title.has_value());
}

}  // namespace
}  // namespace kestrune
