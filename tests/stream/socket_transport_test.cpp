#include "stream/socket_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

using namespace std::chrono_literals;

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A blocking listening socket on an ephemeral loopback port.
struct Listener {
  UniqueFd fd;
  std::uint16_t port = 0;

  explicit Listener(int backlog = 8) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = Loopback(0);
    EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd.Get(), backlog), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }

  UniqueFd Accept() const { return UniqueFd(::accept4(fd.Get(), nullptr, nullptr, SOCK_CLOEXEC)); }
};

// A client connected to a fresh listener, and the server's end of it.
struct Connection {
  Listener listener;
  UniqueFd client;
  UniqueFd server;
  StopEvent stop;

  Connection() {
    EXPECT_TRUE(OpenConnection(client, Loopback(listener.port), stop));
    server = listener.Accept();
    EXPECT_TRUE(server.Valid());
  }
};

// Closes `fd` so that the peer sees a reset instead of an orderly end.
void CloseWithReset(UniqueFd& fd) {
  linger option{1, 0};
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_LINGER, &option, sizeof option);
  fd.Reset();
}

bool IsConnected(const UniqueFd& fd) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  return ::getpeername(fd.Get(), reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// Signals `stop` from another thread a little later, while the caller is (most likely) waiting.
std::thread SignalSoon(StopEvent& stop) {
  return std::thread([&stop] {
    std::this_thread::sleep_for(50ms);
    stop.Signal();
  });
}

TEST(SocketTransportTest, ResolvesNumericAndLocalNames) {
  const struct {
    std::string host;
    bool with_stop;
  } cases[] = {{"127.0.0.1", false}, {"127.0.0.1", true}, {"localhost", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    StopEvent stop;
    sockaddr_in address{};
    ASSERT_EQ(ResolveHost(address, c.host, 8000, c.with_stop ? &stop : nullptr), 0);
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(address.sin_port, htons(8000));
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  }
}

TEST(SocketTransportTest, ResolveRefusesMissingHostsAndPassesResolverErrors) {
  sockaddr_in address{};
  StopEvent stop;
  EXPECT_EQ(ResolveHost(address, "", 80, &stop), kResolveMissingArgument);
  EXPECT_EQ(ResolveHost(address, std::string("a\0b", 3), 80, nullptr), kResolveMissingArgument);
  const HostLookup failing = [](const std::string&, in_addr&) { return EAI_NONAME; };
  EXPECT_EQ(ResolveHostWith(failing, address, "station", 80, &stop), EAI_NONAME);
  EXPECT_EQ(ResolveHostWith(failing, address, "station", 80, nullptr), EAI_NONAME);
  stop.Signal();
  bool called = false;
  const HostLookup recording = [&called](const std::string&, in_addr&) {
    called = true;
    return 0;
  };
  EXPECT_EQ(ResolveHostWith(recording, address, "station", 80, &stop), kResolveStopped);
  EXPECT_FALSE(called);
}

TEST(SocketTransportTest, StopAbandonsASlowLookup) {
  struct Gate {
    std::promise<void> started;
    std::promise<void> release;
    std::promise<void> finished;
  };
  auto gate = std::make_shared<Gate>();
  std::shared_future<void> release = gate->release.get_future().share();
  const HostLookup blocking = [gate, release](const std::string&, in_addr& out) {
    gate->started.set_value();
    release.wait();
    out.s_addr = htonl(INADDR_LOOPBACK);
    gate->finished.set_value();
    return 0;
  };
  StopEvent stop;
  std::thread stopper([&] {
    gate->started.get_future().wait();
    stop.Signal();
  });
  sockaddr_in address{};
  // Returns although the lookup is still blocked: only the stop can have ended the wait.
  EXPECT_EQ(ResolveHostWith(blocking, address, "slow.example", 80, &stop), kResolveStopped);
  stopper.join();
  gate->release.set_value();
  gate->finished.get_future().wait();
}

TEST(SocketTransportTest, ConnectsAndReplacesAnOldSocket) {
  Listener listener;
  StopEvent stop;
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
  const int old_fd = socket.Get();
  ASSERT_TRUE(OpenConnection(socket, Loopback(listener.port), stop));
  ASSERT_TRUE(socket.Valid());
  UniqueFd accepted = listener.Accept();
  EXPECT_TRUE(accepted.Valid());
  EXPECT_TRUE(IsConnected(socket));
  // The old descriptor was closed (the new socket may reuse its number).
  EXPECT_TRUE(socket.Get() == old_fd || ::fcntl(old_fd, F_GETFD) == -1);
}

TEST(SocketTransportTest, RefusedConnectFailsAndClosesTheSocket) {
  std::uint16_t port = 0;
  {
    Listener closed_again;
    port = closed_again.port;
  }
  StopEvent stop;
  UniqueFd socket;
  EXPECT_FALSE(OpenConnection(socket, Loopback(port), stop));
  EXPECT_FALSE(socket.Valid());
}

// A listener that never accepts, with its queue filled, so that further connects are left
// unanswered (as a host that drops the attempts silently leaves them). `pending` is false where
// the kernel answers every loopback connect.
struct UnansweringListener {
  Listener listener{0};
  std::vector<UniqueFd> fillers;
  bool pending = false;

  UnansweringListener() {
    for (int i = 0; i < 16 && !pending; ++i) {
      UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
      const sockaddr_in address = Loopback(listener.port);
      ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
      pollfd pfd{probe.Get(), POLLOUT, 0};
      pending = ::poll(&pfd, 1, 300) == 0;
      fillers.push_back(std::move(probe));
    }
  }
};

TEST(SocketTransportTest, StopDuringConnect) {
  UnansweringListener unanswering;
  if (!unanswering.pending) {
    GTEST_SKIP() << "this kernel answers every loopback connect";
  }
  StopEvent stop;
  UniqueFd socket;
  std::thread stopper = SignalSoon(stop);
  EXPECT_TRUE(OpenConnection(socket, Loopback(unanswering.listener.port), stop));
  stopper.join();
  EXPECT_TRUE(stop.IsSignalled());
  EXPECT_FALSE(IsConnected(socket));
}

TEST(SocketTransportTest, UnansweredConnectFailsAtItsLimit) {
  UnansweringListener unanswering;
  if (!unanswering.pending) {
    GTEST_SKIP() << "this kernel answers every loopback connect";
  }
  StopEvent stop;
  UniqueFd socket;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(OpenConnection(socket, Loopback(unanswering.listener.port), stop, 300));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(socket.Valid());
}

int BufferSize(const UniqueFd& fd, int option) {
  int size = 0;
  socklen_t length = sizeof size;
  ::getsockopt(fd.Get(), SOL_SOCKET, option, &size, &length);
  return size;
}

TEST(SocketTransportTest, SendsTheWholeRequestInPieces) {
  Connection c;
  std::string request(8 << 20, '\0');
  for (std::size_t i = 0; i < request.size(); ++i) {
    request[i] = static_cast<char>('a' + i % 26);
  }
  // More than both socket buffers hold: the kernel cannot take it in one piece.
  ASSERT_GT(request.size(), static_cast<std::size_t>(BufferSize(c.client, SO_SNDBUF) +
                                                     BufferSize(c.server, SO_RCVBUF)));
  std::future<std::string> received = std::async(std::launch::async, [&c] {
    std::string all;
    std::vector<char> piece(65536);
    ssize_t n = 0;
    while ((n = ::recv(c.server.Get(), piece.data(), piece.size(), 0)) > 0) {
      all.append(piece.data(), static_cast<std::size_t>(n));
    }
    return all;
  });
  EXPECT_TRUE(SendRequest(c.client, request, c.stop));
  ::shutdown(c.client.Get(), SHUT_WR);
  EXPECT_EQ(received.get(), request);
}

TEST(SocketTransportTest, StopDuringSend) {
  Connection c;
  const std::string request(16 << 20, 'x');  // far more than both socket buffers hold
  std::thread stopper = SignalSoon(c.stop);
  EXPECT_TRUE(SendRequest(c.client, request, c.stop));
  stopper.join();
  EXPECT_TRUE(c.stop.IsSignalled());
  std::size_t arrived = 0;
  char piece[65536];
  ssize_t n = 0;
  while ((n = ::recv(c.server.Get(), piece, sizeof piece, MSG_DONTWAIT)) > 0) {
    arrived += static_cast<std::size_t>(n);
  }
  EXPECT_LT(arrived, request.size());
}

TEST(SocketTransportTest, SendFailures) {
  StopEvent stop;
  EXPECT_FALSE(SendRequest(UniqueFd(), "GET / HTTP/1.0\r\n\r\n", stop));

  Connection c;
  CloseWithReset(c.server);
  // Sending to a reset peer fails instead of raising SIGPIPE.
  EXPECT_FALSE(SendRequest(c.client, std::string(1 << 20, 'x'), c.stop));
}

TEST(SocketTransportTest, ShortReceiveLeavesTheRestZero) {
  Connection c;
  ASSERT_EQ(::send(c.server.Get(), "hello", 5, 0), 5);
  std::vector<std::uint8_t> buffer(16, 0xAA);
  ASSERT_EQ(ReceiveBlock(c.client, buffer, c.stop), 5);
  const std::vector<std::uint8_t> expected = {'h', 'e', 'l', 'l', 'o', 0, 0, 0,
                                              0,   0,   0,   0,   0,   0, 0, 0};
  EXPECT_EQ(buffer, expected);

  // The session's variant writes only what arrived.
  ASSERT_EQ(::send(c.server.Get(), "abc", 3, 0), 3);
  std::fill(buffer.begin(), buffer.end(), 0xAA);
  ASSERT_EQ(ReceiveInto(c.client, buffer, c.stop), 3);
  EXPECT_EQ(buffer[2], 'c');
  EXPECT_EQ(buffer[3], 0xAA);
}

TEST(SocketTransportTest, ReceiveResults) {
  const struct {
    std::string name;
    std::function<void(Connection&)> arrange;
    std::ptrdiff_t result;
  } cases[] = {
      {"peer closed", [](Connection& c) { c.server.Reset(); }, 0},
      {"peer reset", [](Connection& c) { CloseWithReset(c.server); }, -1},
      {"stopped before, data waiting",
       [](Connection& c) {
         ::send(c.server.Get(), "x", 1, 0);
         c.stop.Signal();
       },
       0},
      {"closed socket", [](Connection& c) { CloseConnection(c.client); }, -1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Connection c;
    test.arrange(c);
    std::vector<std::uint8_t> buffer(8, 0xAA);
    EXPECT_EQ(ReceiveBlock(c.client, buffer, c.stop), test.result);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0));
  }
}

TEST(SocketTransportTest, StopDuringReceive) {
  Connection c;  // the peer never sends
  std::thread stopper = SignalSoon(c.stop);
  std::vector<std::uint8_t> buffer(32);
  EXPECT_EQ(ReceiveBlock(c.client, buffer, c.stop), 0);
  stopper.join();
  EXPECT_TRUE(c.stop.IsSignalled());
  EXPECT_TRUE(IsConnected(c.client));
}

TEST(SocketTransportTest, WakeEndsAReceiveAsAStopDoes) {
  Connection c;  // the peer never sends
  StopEvent wake;
  StopEvent woken;
  // Should the wake be missed, a stop ends the receive after a while, and the test fails.
  std::thread guard([&] {
    if (!woken.Wait(10s)) {
      c.stop.Signal();
    }
  });
  std::thread waker = SignalSoon(wake);
  std::vector<std::uint8_t> buffer(32);
  EXPECT_EQ(ReceiveInto(c.client, buffer, c.stop, &wake), 0);
  woken.Signal();
  waker.join();
  guard.join();
  EXPECT_FALSE(c.stop.IsSignalled()) << "the wake ended the receive";
  EXPECT_TRUE(IsConnected(c.client));
  EXPECT_EQ(ReceiveInto(c.client, buffer, c.stop, &wake), 0) << "already signalled";
  wake.Reset();
  ASSERT_EQ(::send(c.server.Get(), "abc", 3, 0), 3);
  EXPECT_EQ(ReceiveInto(c.client, buffer, c.stop, &wake), 3);
}

TEST(SocketTransportTest, CloseConnectionEndsTheStream) {
  Connection c;
  CloseConnection(c.client);
  EXPECT_FALSE(c.client.Valid());
  CloseConnection(c.client);  // twice is harmless
  char byte = 0;
  EXPECT_EQ(::recv(c.server.Get(), &byte, 1, 0), 0);
}

}  // namespace
}  // namespace kestrune
