#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "directory_service.h"
#include "mp3_loop_cache.h"
#include "request_log.h"
#include "tcp_server.h"
#include "testbed_config.h"

namespace kestrune::testbed {

// The local outside world: radio stations, the station directory and podcast feeds behind one
// loopback port. Start() it from a test with port 0 for an ephemeral port; destroying it stops
// the server and joins every thread it started. All members are safe from any thread.
//
//   TestBedConfig config = DefaultTestBedConfig();
//   config.port = 0;
//   std::string error;
//   std::unique_ptr<TestBed> bed = TestBed::Start(config, &error);
//   ... connect to bed->Port(), then look at bed->DirectoryRequests() ...
class TestBed {
 public:
  // None, with `error` set, when the catalogue does not parse or the port cannot be bound.
  static std::unique_ptr<TestBed> Start(TestBedConfig config, std::string* error);
  ~TestBed();

  TestBed(const TestBed&) = delete;
  TestBed& operator=(const TestBed&) = delete;

  std::uint16_t Port() const { return server_.Port(); }
  // The address the listening socket is bound to, as the kernel reports it.
  const std::string& BoundAddress() const { return server_.BoundAddress(); }
  // "127.0.0.1:PORT" (the bound address; loopback when bound to every interface).
  std::string HostPort() const;
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(std::string_view path) const;
  const TestBedConfig& Config() const { return config_; }

  // Every request received so far (debug page excluded), in arrival order.
  std::vector<RecordedRequest> Requests() const { return log_.Snapshot(); }
  // Only the requests below the directory path.
  std::vector<RecordedRequest> DirectoryRequests() const;
  void ClearRequests() { log_.Clear(); }

  // How many requests for exactly `path` arrived so far.
  std::size_t CountRequests(std::string_view path) const;

  // Stops the server early; the destructor does it otherwise.
  void Stop() { server_.Stop(); }

  // The page that lists the recorded requests as XML (see RequestLog::ToXml); add "?clear=1" to
  // empty the log after reading it.
  static constexpr std::string_view kRequestLogPath = "/testbed/requests";
  // Playlist files that point at this bed's own stations, each with its playlist content type;
  // below kPlainPlaylistPath the same files come as "text/plain", as from a server that does not
  // know the playlist types.
  static constexpr std::string_view kPlaylistPath = "/playlists/";
  static constexpr std::string_view kPlainPlaylistPath = "/playlists/text/";

 private:
  TestBed(TestBedConfig config, Catalogue catalogue);
  // Runs on a connection's thread.
  void Serve(UniqueFd fd, const StopEvent& stop);
  HttpResponse AnswerFeed(std::string_view name) const;
  HttpResponse AnswerPlaylist(std::string_view name) const;

  const TestBedConfig config_;
  DirectoryService directory_;
  Mp3LoopCache loops_;
  RequestLog log_;
  TcpServer server_;  // last: stopped and joined before the members its threads use go away
};

}  // namespace kestrune::testbed
