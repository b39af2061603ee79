// A real Icecast 2 server fed by the test bed's encoder: what the player would meet in the wild.
#include "icecast_peer.h"

#include <gtest/gtest.h>

#include "http_request.h"
#include "loopback_client.h"
#include "wire.h"

namespace kestrune::testbed {
namespace {

using std::chrono::milliseconds;

// Reads blocks of audio and metadata until a metadata text contains `title`; false when
// `max_blocks` blocks pass without it or the stream ends.
bool ReadUntilTitle(LoopbackClient& client, std::size_t metaint, std::string_view title,
                    int max_blocks, std::string* audio) {
  for (int block = 0; block < max_blocks; ++block) {
    std::string chunk = client.Receive(metaint, milliseconds(5000));
    std::string length = client.Receive(1, milliseconds(5000));
    if (chunk.size() != metaint || length.size() != 1) {
      return false;
    }
    audio->append(chunk);
    std::size_t text_size = static_cast<unsigned char>(length[0]) * 16u;
    std::string text = client.Receive(text_size, milliseconds(5000));
    if (text.size() != text_size) {
      return false;
    }
    if (text.find("StreamTitle='" + std::string(title) + "';") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(IcecastPeerTest, ServesAnMp3MountWhoseTitleChanges) {
  IcecastPeer peer;
  std::string error;
  IcecastPeer::StartResult started =
      peer.Start(AudioFormat{700.0, 44100, 2, 128}, "Peer Artist - First Song", &error);
  if (started == IcecastPeer::StartResult::kMissing) {
    GTEST_SKIP() << "icecast2 is not installed here: " << error;
  }
  ASSERT_EQ(started, IcecastPeer::StartResult::kStarted) << error;
  EXPECT_EQ(peer.MountUrl(), "http://127.0.0.1:" + std::to_string(peer.Port()) + "/live.mp3");

  LoopbackClient client;
  ASSERT_TRUE(client.Connect(peer.Port()));
  ASSERT_TRUE(
      client.Send(PlayerRequest(IcecastPeer::kMount, "127.0.0.1:" + std::to_string(peer.Port()))));
  std::string head = client.ReceiveHead();
  ASSERT_TRUE(head.starts_with("HTTP/1.0 200 OK\r\n")) << head;
  std::optional<HttpRequest> parsed =
      ParseHttpRequest("GET / HTTP/1.0\r\n" + head.substr(head.find('\n') + 1));
  ASSERT_TRUE(parsed) << head;
  EXPECT_EQ(parsed->Header("Content-Type"), "audio/mpeg");
  EXPECT_EQ(parsed->Header("icy-name"), "Kestrune Icecast Peer");
  std::size_t metaint = std::stoul(parsed->Header("icy-metaint").value_or("0"));
  ASSERT_GT(metaint, 0u) << head;

  std::string audio;
  ASSERT_TRUE(ReadUntilTitle(client, metaint, "Peer Artist - First Song", 4, &audio));
  ASSERT_TRUE(peer.SetTitle("Peer Artist - Second Song", &error)) << error;
  // Icecast puts the new title in at the source's position, after what it already queued for
  // this listener (its burst); at 16000 bytes a block that is within a few dozen blocks.
  EXPECT_TRUE(ReadUntilTitle(client, metaint, "Peer Artist - Second Song", 40, &audio));
  FrameScan scan = ScanFrames(audio);
  EXPECT_EQ(scan.first, 0u);
  EXPECT_GT(scan.frames, 30u);
}

}  // namespace
}  // namespace kestrune::testbed
