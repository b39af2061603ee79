// How a playlist read ends, against a one-connection server on loopback.

#include "stream/playlist_fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace kestrune {
namespace {

enum class Peer {
  kAnswer,            // sends `answer` after the request, then closes
  kCloseAtOnce,       // closes after the request without a word
  kStopAfterRequest,  // signals the reader's stop after the request and stays silent
};

// Accepts one connection on an ephemeral loopback port and plays `peer` on it.
class OneConnectionServer {
 public:
  OneConnectionServer(Peer peer, std::string answer, StopEvent& stop)
      : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_.Get(), 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, peer, answer = std::move(answer), &stop] {
      UniqueFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(connection.Get(), buffer, sizeof buffer, 0);
        if (n <= 0) {
          return;
        }
        request.append(buffer, static_cast<std::size_t>(n));
      }
      if (peer == Peer::kAnswer) {
        // The reader may stop reading and close: a failed send is no fault of the test.
        ::send(connection.Get(), answer.data(), answer.size(), MSG_NOSIGNAL);
      } else if (peer == Peer::kStopAfterRequest) {
        stop.Signal();
        ::recv(connection.Get(), buffer, sizeof buffer, 0);  // until the reader closes
      }
    });
  }
  ~OneConnectionServer() { thread_.join(); }

  StationAddress Address() const { return StationAddress{"127.0.0.1", port_, "/list.pls"}; }

 private:
  UniqueFd listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST(PlaylistFetchTest, Outcomes) {
  const std::string playlist = "[playlist]\nFile1=http://radio.test/\n";
  const struct {
    const char* name;
    Peer peer;
    std::string answer;
    PlaylistOutcome outcome;
    StreamResult failure;
    std::int32_t status;
    std::string body;
    bool usable;
  } cases[] = {
      {"whole answer", Peer::kAnswer, "HTTP/1.0 200 OK\r\n\r\n" + playlist, PlaylistOutcome::kOk,
       StreamResult::kStopped, 200, playlist, true},
      {"not found", Peer::kAnswer, "HTTP/1.0 404 Not Found\r\n\r\nmissing", PlaylistOutcome::kOk,
       StreamResult::kStopped, 404, "missing", false},
      {"body past the bound", Peer::kAnswer,
       "HTTP/1.0 200 OK\r\n\r\n" + std::string(kMaxPlaylistBytes + 1, 'x'),
       PlaylistOutcome::kTooLong, StreamResult::kStopped, 200, "", false},
      {"header past the bound", Peer::kAnswer, "HTTP/1.0 200 OK\r\n" + std::string(20000, 'x'),
       PlaylistOutcome::kTooLong, StreamResult::kStopped, 200, "", false},
      // A redirect that leads nowhere fails as a stream session's does.
      {"redirect without a Location", Peer::kAnswer, "HTTP/1.1 302 Found\r\n\r\n",
       PlaylistOutcome::kTransportFailed, StreamResult::kRedirected, 302, "", false},
      {"redirect to itself", Peer::kAnswer,
       "HTTP/1.1 301 Moved Permanently\r\nLocation: ./list.pls\r\n\r\n<html></html>",
       PlaylistOutcome::kTransportFailed, StreamResult::kRedirected, 301, "", false},
      {"closed before a header", Peer::kCloseAtOnce, "", PlaylistOutcome::kTransportFailed,
       StreamResult::kConnectionClosed, 0, "", false},
      {"stopped while waiting", Peer::kStopAfterRequest, "", PlaylistOutcome::kStopped,
       StreamResult::kStopped, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StopEvent stop;
    PlaylistFetch fetch;
    {
      OneConnectionServer server(c.peer, c.answer, stop);
      fetch = FetchPlaylist(server.Address(), stop);
    }
    EXPECT_EQ(fetch.outcome, c.outcome);
    EXPECT_EQ(fetch.failure, c.failure);
    EXPECT_EQ(fetch.status, c.status);
    EXPECT_EQ(fetch.body, c.body);
    EXPECT_EQ(fetch.Usable(), c.usable);
  }
}

TEST(PlaylistFetchTest, RefusedConnectionIsATransportFailure) {
  // A port that was just free, with nobody listening on it.
  UniqueFd unbound(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(unbound.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(unbound.Get(), reinterpret_cast<sockaddr*>(&address), &length);
  StopEvent stop;
  const PlaylistFetch fetch =
      FetchPlaylist(StationAddress{"127.0.0.1", ntohs(address.sin_port), "/list.pls"}, stop);
  EXPECT_EQ(fetch.outcome, PlaylistOutcome::kTransportFailed);
  EXPECT_EQ(fetch.failure, StreamResult::kConnectFailed);
  EXPECT_FALSE(fetch.Usable());
}

}  // namespace
}  // namespace kestrune
