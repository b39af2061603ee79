// The stations on the wire: raw socket reads of what a test bed on an ephemeral port sends.
#include <gtest/gtest.h>

#include "loopback_client.h"
#include "test_bed.h"
#include "wire.h"

namespace kestrune::testbed {
namespace {

using std::chrono::milliseconds;

class StationWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    bed_ = StartDefaultTestBed(&error);
    ASSERT_TRUE(bed_) << error;
  }

  // Connects and sends the player's request; the head of the answer is in `head`.
  void Open(LoopbackClient& client, std::string_view path, bool metadata, std::string& head) {
    ASSERT_TRUE(client.Connect(bed_->Port()));
    ASSERT_TRUE(client.Send(PlayerRequest(path, bed_->HostPort(), metadata)));
    head = client.ReceiveHead();
  }

  std::unique_ptr<TestBed> bed_;
};

TEST_F(StationWireTest, ExactHeadersOfBothDialects) {
  struct Case {
    const char* path;
    bool metadata;
    const char* head;
  };
  const Case cases[] = {
      {"/texas-country", true,
       "ICY 200 OK\r\n"
       "icy-notice1:<BR>This stream requires <a href=\"http://www.winamp.com/\">Winamp</a><BR>\r\n"
       "icy-notice2:SHOUTcast Distributed Network Audio Server/Linux v1.9.8<BR>\r\n"
       "icy-name:Texas Country\r\nicy-genre:Country\r\nicy-url:http://www.texascountry.example/\r\n"
       "content-type:audio/mpeg\r\nicy-pub:1\r\nicy-metaint:16000\r\nicy-br:128\r\n\r\n"},
      {"/chicago-fusion", false,
       "ICY 200 OK\r\nicy-name:Chicago Fusion Radio\r\nicy-genre:Jazz\r\n"
       "icy-url:http://www.chicagofusion.example/\r\ncontent-type:audio/mpeg\r\nicy-pub:1\r\n"
       "icy-br:128\r\n\r\n"},
      {"/radio-show-net", true,
       "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name:(- Radio Show Net -)\r\n"
       "icy-genre:Talk\r\nicy-url:http://www.radioshownet.example/\r\nicy-pub:1\r\n"
       "icy-metaint:16000\r\nicy-br:128\r\nCache-Control: no-cache\r\n\r\n"},
      {"/quirk/ice", true,
       "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name:Quirk Icecast\r\n"
       "icy-genre:Test\r\nicy-pub:1\r\nicy-metaint:16000\r\nicy-br:128\r\n"
       "ice-audio-info:ice-samplerate=44100;ice-bitrate=128;ice-channels=2\r\n"
       "Cache-Control: no-cache\r\n\r\n"},
      {"/quirk/lf-only", true,
       "ICY 200 OK\nicy-name:Quirk LF Only\ncontent-type:audio/mpeg\nicy-pub:1\n"
       "icy-metaint:16000\nicy-br:128\n\n"},
      {"/quirk/no-metadata", true,
       "ICY 200 OK\r\nicy-name:Quirk No Metadata\r\ncontent-type:audio/mpeg\r\nicy-pub:1\r\n"
       "icy-br:128\r\n\r\n"},
      {"/quirk/no-content-type", true,
       "ICY 200 OK\r\nicy-name:Quirk No Content Type\r\nicy-pub:1\r\nicy-metaint:16000\r\n"
       "icy-br:128\r\n\r\n"},
      {"/quirk/empty-content-type", false,
       "ICY 200 OK\r\ncontent-type:\r\nicy-pub:1\r\nicy-br:128\r\n\r\n"},
      {"/quirk/blank-content-type", false,
       "ICY 200 OK\r\ncontent-type: \r\nicy-pub:1\r\nicy-br:128\r\n\r\n"},
      {"/quirk/aacp", false,
       "ICY 200 OK\r\ncontent-type:audio/aacp\r\nicy-pub:1\r\nicy-br:128\r\n\r\n"},
      {"/quirk/mpeg2", false,
       "ICY 200 OK\r\ncontent-type:audio/mpeg\r\nicy-pub:1\r\nicy-br:64\r\n\r\n"},
  };
  for (const Case& c : cases) {
    LoopbackClient client;
    std::string head;
    Open(client, c.path, c.metadata, head);
    EXPECT_EQ(head, c.head) << c.path;
    // Audio follows at once.
    EXPECT_EQ(client.Receive(1000).size(), 1000u) << c.path;
  }
}

TEST_F(StationWireTest, ErrorStatusesAnswerAndClose) {
  struct Case {
    const char* path;
    const char* status_line;
    std::string location;  // empty: no Location line
  };
  const std::string host = bed_->HostPort();
  const Case cases[] = {
      {"/quirk/302", "ICY 302 Found\r\n", "\r\nLocation: http://" + host + "/texas-country\r\n"},
      {"/quirk/400", "ICY 400 Bad Request\r\n", ""},
      {"/quirk/401", "ICY 401 Unauthorized\r\n", ""},
      {"/quirk/401-unavailable", "ICY 401 Service Unavailable\r\n", ""},
      {"/quirk/404", "ICY 404 Not Found\r\n", ""},
      {"/quirk/500", "ICY 500 Internal Server Error\r\n", ""},
      {"/quirk/http-404", "HTTP/1.0 404 Not Found\r\n", ""},
      {"/no/such/station", "HTTP/1.0 404 Not Found\r\n", ""},
      {"/redirect/301", "HTTP/1.1 301 Moved Permanently\r\nServer: nginx/1.22.1\r\n",
       "\r\nConnection: close\r\nLocation: http://" + host + "/texas-country\r\n\r\n"},
      {"/redirect/to-https", "HTTP/1.1 302 Moved Temporarily\r\n",
       "\r\nLocation: https://" + bed_->TlsHostPort() + "/texas-country\r\n"},
      {"/redirect/relative", "HTTP/1.1 302 Moved Temporarily\r\n",
       "\r\nLocation: /chicago-fusion\r\n"},
      {"/redirect/no-location", "HTTP/1.0 302 Found\r\n", ""},
      // A station of its own among the playlist files.
      {"/playlists/redirect.pls", "HTTP/1.1 301 Moved Permanently\r\n",
       "\r\nLocation: http://" + host + "/playlists/texas-country.pls\r\n"},
  };
  for (const Case& c : cases) {
    std::string answer = FetchRaw(bed_->Port(), PlayerRequest(c.path, bed_->HostPort()));
    EXPECT_TRUE(answer.starts_with(c.status_line)) << c.path << "\n" << answer;
    EXPECT_EQ(answer.find("Location:") != std::string::npos, !c.location.empty()) << c.path;
    if (!c.location.empty()) {
      EXPECT_NE(answer.find(c.location), std::string::npos) << answer;
    }
    EXPECT_TRUE(answer.ends_with("</html>") || answer.ends_with("</html>\n") ||
                answer.ends_with("</html>\r\n"))
        << c.path;
  }
}

TEST_F(StationWireTest, MetadataEvery16000BytesWithTheTitle) {
  LoopbackClient client;
  std::string head;
  Open(client, "/texas-country", true, head);
  std::string body = client.Receive(3 * 16000 + 200);
  IcyCapture capture = SplitMetadata(body, 16000);
  ASSERT_GE(capture.texts.size(), 3u);
  EXPECT_EQ(capture.length_at[0], 16000u);
  EXPECT_EQ(static_cast<unsigned char>(body[16000]), 4u);  // 57 bytes of text in 4 units of 16
  EXPECT_EQ(capture.texts[0], "StreamTitle='Hank Dalton - Lone Star Morning';StreamUrl='';");
  // The title lasts four seconds of audio, so the next blocks say "unchanged".
  EXPECT_EQ(capture.texts[1], "");
  EXPECT_EQ(capture.texts[2], "");
  FrameScan scan = ScanFrames(capture.audio);
  EXPECT_EQ(scan.first, 0u);
  EXPECT_GE(scan.end + 418, capture.audio.size());
}

TEST_F(StationWireTest, TitlesChangeAsTheStreamGoesOn) {
  LoopbackClient client;
  std::string head;
  Open(client, "/quirk/icy", true, head);
  ASSERT_NE(head.find("icy-metaint:2000\r\n"), std::string::npos);
  IcyCapture capture = SplitMetadata(client.Receive(60000), 2000);
  ASSERT_GE(capture.texts.size(), 12u);
  const std::string names[] = {"First Title", "Second Title", "Third Title"};
  for (std::size_t i = 0; i < 12; ++i) {
    std::string expected =
        i % 2 == 0 ? "StreamTitle='" + names[(i / 2) % 3] + "';StreamUrl='';" : std::string();
    EXPECT_EQ(capture.texts[i], expected) << "block " << i;
  }
  EXPECT_EQ(ScanFrames(capture.audio).first, 0u);
}

TEST_F(StationWireTest, TitlesWithSemicolonsAndNonAsciiText) {
  struct Case {
    const char* path;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {"/quirk/semicolon-title", "StreamTitle='AC;DC - Back in Black';StreamUrl='';",
       "StreamTitle='Sigur R\xC3\xB3s \xE2\x80\x93 Hopp\xC3\xADpolla';StreamUrl='';"},
      {"/quirk/latin1-title", "StreamTitle='Bj\xF6rk - J\xF3ga';StreamUrl='';",
       "StreamTitle='Caf\xE9 del Mar - Se\xF1or';StreamUrl='';"},
  };
  for (const Case& c : cases) {
    LoopbackClient client;
    std::string head;
    Open(client, c.path, true, head);
    // One title per 16000 audio bytes, one block per 8000.
    IcyCapture capture = SplitMetadata(client.Receive(40000), 8000);
    ASSERT_GE(capture.texts.size(), 3u) << c.path;
    EXPECT_EQ(capture.texts[0], c.first);
    EXPECT_EQ(capture.texts[1], "");
    EXPECT_EQ(capture.texts[2], c.second);
  }
}

TEST_F(StationWireTest, WithoutTheRequestHeaderEveryByteIsAudio) {
  for (const char* path : {"/texas-country", "/quirk/http", "/quirk/no-metadata"}) {
    LoopbackClient client;
    std::string head;
    Open(client, path, std::string_view(path) == "/quirk/no-metadata", head);
    EXPECT_EQ(head.find("icy-metaint"), std::string::npos) << path;
    std::string body = client.Receive(60000);
    FrameScan scan = ScanFrames(body);
    EXPECT_EQ(scan.first, 0u) << path;
    EXPECT_GE(scan.end + 418, body.size()) << path;
  }
}

// Like Liquidsoap's harbor: only "Icy-MetaData" letter for letter asks for metadata.
TEST_F(StationWireTest, ExactMetadataHeaderName) {
  for (const char* name : {"Icy-MetaData", "icy-metadata", "ICY-METADATA"}) {
    LoopbackClient client;
    ASSERT_TRUE(client.Connect(bed_->Port()));
    ASSERT_TRUE(client.Send("GET /quirk/exact-metadata-header HTTP/1.0\r\nHost: " +
                            bed_->HostPort() + "\r\n" + name + ":1\r\n\r\n"));
    const std::string head = client.ReceiveHead();
    EXPECT_EQ(head.find("icy-metaint:8192") != std::string::npos,
              std::string_view(name) == "Icy-MetaData")
        << name;
  }
}

// The prefix follows the header at once, before any audio.
TEST_F(StationWireTest, BodyPrefixFollowsTheHeader) {
  LoopbackClient client;
  std::string head;
  Open(client, "/quirk/lf-only-crlf-audio", true, head);
  EXPECT_TRUE(head.ends_with("\n\n")) << head;
  const std::string body = client.Receive(100);
  EXPECT_TRUE(body.starts_with("\r\ncontent-type:text/html\r\n\r\n")) << body;
}

TEST_F(StationWireTest, AudioVariants) {
  struct Case {
    const char* path;
    int version_bits;
    bool mono;
    std::size_t first_frame;
  };
  const Case cases[] = {
      {"/texas-country", 3, false, 0}, {"/quirk/mpeg2", 2, false, 0},
      {"/quirk/mono", 3, true, 0},     {"/quirk/garbage", 3, false, 1500},
      {"/catalogue/17", 3, false, 0},
  };
  for (const Case& c : cases) {
    LoopbackClient client;
    std::string head;
    Open(client, c.path, false, head);
    ASSERT_TRUE(head.starts_with("ICY 200 OK")) << c.path;
    std::string body = client.Receive(30000);
    FrameScan scan = ScanFrames(body);
    EXPECT_EQ(scan.first, c.first_frame) << c.path;
    EXPECT_EQ(scan.version_bits, c.version_bits) << c.path;
    EXPECT_EQ(scan.mono, c.mono) << c.path;
    EXPECT_GT(scan.frames, 50u) << c.path;
  }
}

TEST_F(StationWireTest, HeaderSplitAcrossTwoWrites) {
  LoopbackClient client;
  ASSERT_TRUE(client.Connect(bed_->Port()));
  ASSERT_TRUE(client.Send(PlayerRequest("/quirk/split-header", bed_->HostPort())));
  std::string first = client.Receive(20);
  EXPECT_EQ(first, "ICY 200 OK\r\nicy-name");
  std::string head = client.ReceiveHead();
  EXPECT_TRUE(head.ends_with("icy-br:128\r\n\r\n")) << head;
  EXPECT_EQ(client.ReadSizes().front(), 20u);

  LoopbackClient blank;
  ASSERT_TRUE(blank.Connect(bed_->Port()));
  ASSERT_TRUE(blank.Send(PlayerRequest("/quirk/split-blank-line", bed_->HostPort())));
  head = blank.ReceiveHead();
  ASSERT_GE(blank.ReadSizes().size(), 2u);
  // The first write stops between the two line ends of the blank line.
  EXPECT_EQ(blank.ReadSizes().front(), head.size() - 2);
  EXPECT_TRUE(head.ends_with("icy-br:128\r\n\r\n"));
}

TEST_F(StationWireTest, MetadataLengthByteEndsAWrite) {
  LoopbackClient client;
  std::string head;
  Open(client, "/quirk/split-meta-length", true, head);
  ASSERT_NE(head.find("icy-metaint:4000\r\n"), std::string::npos);
  std::string body = client.Receive(13000);
  IcyCapture capture = SplitMetadata(body, 4000);
  ASSERT_GE(capture.length_at.size(), 3u);
  EXPECT_EQ(capture.texts[0], "StreamTitle='Length Byte Alone';StreamUrl='';");
  EXPECT_EQ(capture.texts[1], "");
  EXPECT_EQ(capture.texts[2], "StreamTitle='Text In The Next Block';StreamUrl='';");
  // Every length byte is the last byte of one read: the reads end exactly there.
  std::vector<std::size_t> read_ends;
  std::size_t total = 0;
  for (std::size_t size : client.ReadSizes()) {
    total += size;
    read_ends.push_back(total);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t after_length = head.size() + capture.length_at[i] + 1;
    EXPECT_NE(std::find(read_ends.begin(), read_ends.end(), after_length), read_ends.end())
        << "length byte " << i;
  }
}

TEST_F(StationWireTest, ClosesAfterItsByteCount) {
  std::string answer =
      FetchRaw(bed_->Port(), PlayerRequest("/quirk/close-after", bed_->HostPort(), false));
  EXPECT_EQ(BodyOf(answer).size(), 70000u);
}

TEST_F(StationWireTest, StallsAndSilence) {
  struct Case {
    const char* path;
    bool sends_header;
  };
  const Case cases[] = {{"/quirk/stall-after-header", true}, {"/quirk/never-answer", false}};
  for (const Case& c : cases) {
    LoopbackClient client;
    ASSERT_TRUE(client.Connect(bed_->Port()));
    ASSERT_TRUE(client.Send(PlayerRequest(c.path, bed_->HostPort())));
    std::string head = client.ReceiveHead(milliseconds(c.sends_header ? 2000 : 300));
    EXPECT_EQ(head.starts_with("ICY 200 OK"), c.sends_header) << c.path;
    EXPECT_EQ(client.Receive(1, milliseconds(300)), "") << c.path;
    EXPECT_FALSE(client.PeerClosed()) << c.path;
  }
}

TEST_F(StationWireTest, StallsMidStreamAndResumes) {
  LoopbackClient client;
  std::string head;
  Open(client, "/quirk/stall", false, head);
  EXPECT_EQ(client.Receive(70000).size(), 70000u);
  // Two seconds without a byte, then the stream goes on where it stopped.
  EXPECT_EQ(client.Receive(1, milliseconds(800)), "");
  std::string more = client.Receive(8000, milliseconds(5000));
  EXPECT_EQ(more.size(), 8000u);
  EXPECT_FALSE(client.PeerClosed());
}

}  // namespace
}  // namespace kestrune::testbed
