#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio_cache.h"
#include "community_stand_in.h"
#include "directory_service.h"
#include "request_log.h"
#include "socket_stream.h"
#include "tcp_server.h"
#include "testbed_config.h"
#include "tls_credentials.h"

namespace kestrune::testbed {

// The local outside world: radio stations, the station directory and podcast feeds behind one
// loopback port, and the same again over TLS on a second port, with a certificate signed by a CA
// the test bed makes when it starts. A client trusts that CA through its certificate file
// (CaFile(), handed to the program as SSL_CERT_FILE). Start() it from a test with port 0 for an
// ephemeral port; destroying it stops the servers, joins every thread they started and removes a
// CA file it chose itself. All members are safe from any thread.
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

  // The TLS listener: every path of Url() answers there the same way.
  std::uint16_t TlsPort() const { return tls_server_.Port(); }
  // "https://127.0.0.1:TLSPORT" followed by `path`.
  std::string SecureUrl(std::string_view path) const;
  // "127.0.0.1:TLSPORT".
  std::string TlsHostPort() const;
  // A bad TLS server: every connection meets `quirk` (see TlsQuirk), whatever `path` it asks.
  std::uint16_t TlsQuirkPort(TlsQuirk quirk) const {
    return quirk_servers_[static_cast<std::size_t>(quirk)].Port();
  }
  std::string TlsQuirkUrl(TlsQuirk quirk, std::string_view path) const;
  // The CA certificate (PEM file) that the TLS listener's certificate chains to.
  const std::filesystem::path& CaFile() const { return ca_file_; }
  const TestBedConfig& Config() const { return config_; }

  // The community directory's stand-in, on both listeners below CommunityStandIn::kPath.
  CommunityStandIn& Community() const { return *community_; }
  // Its server as the program takes it: "https://127.0.0.1:TLSPORT".
  std::string CommunityServer() const { return SecureUrl(""); }

  // Every request received so far (debug page excluded), in arrival order.
  std::vector<RecordedRequest> Requests() const { return log_.Snapshot(); }
  // Only the requests below the directory path.
  std::vector<RecordedRequest> DirectoryRequests() const;
  void ClearRequests() { log_.Clear(); }

  // How many requests for exactly `path` arrived so far.
  std::size_t CountRequests(std::string_view path) const;

  // Stops both servers early; the destructor does it otherwise.
  void Stop();

  // The page that lists the recorded requests as XML (see RequestLog::ToXml); add "?clear=1" to
  // empty the log after reading it.
  static constexpr std::string_view kRequestLogPath = "/testbed/requests";
  // The CA certificate as a page, for a script that finds a test bed already running.
  static constexpr std::string_view kCaPath = "/testbed/ca.pem";
  // Playlist files that point at this bed's own stations, each with its playlist content type;
  // below kPlainPlaylistPath the same files come as "text/plain", as from a server that does not
  // know the playlist types; below kUnsizedPlaylistPath without a Content-Length, the body ending
  // with the connection.
  static constexpr std::string_view kPlaylistPath = "/playlists/";
  static constexpr std::string_view kPlainPlaylistPath = "/playlists/text/";
  static constexpr std::string_view kUnsizedPlaylistPath = "/playlists/unsized/";

 private:
  TestBed(TestBedConfig config, Catalogue catalogue);
  // Writes the CA certificate where the configuration says, or into a private temporary folder.
  bool WriteCaFile(std::string* error);
  // Each runs on a connection's thread.
  void Serve(SocketStream& stream);
  void ServeTls(UniqueFd fd, const StopEvent& stop, TlsCertificate certificate,
                bool close_notify = true);
  void ServeTlsQuirk(TlsQuirk quirk, UniqueFd fd, const StopEvent& stop);
  // "127.0.0.1:PORT", the host as HostPort() names it.
  std::string HostWithPort(std::uint16_t port) const;
  // "https://127.0.0.1:PORT" followed by `path`.
  std::string HttpsUrl(std::uint16_t port, std::string_view path) const;
  HttpResponse AnswerFeed(std::string_view name) const;
  HttpResponse AnswerPlaylist(std::string_view name) const;

  const TestBedConfig config_;
  DirectoryService directory_;
  std::unique_ptr<CommunityStandIn> community_;
  AudioCache audio_;
  RequestLog log_;
  std::unique_ptr<TlsCredentials> credentials_;
  std::filesystem::path ca_file_;
  std::filesystem::path private_dir_;  // the temporary folder of ca_file_, when it chose one
  // Last: stopped and joined before the members their threads use go away.
  TcpServer server_;
  TcpServer tls_server_;
  std::array<TcpServer, std::size(kTlsQuirks)> quirk_servers_;  // indexed by TlsQuirk
};

}  // namespace kestrune::testbed
