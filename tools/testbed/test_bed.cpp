#include "test_bed.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "embedded_data.h"
#include "platform/atomic_file.h"
#include "station_stream.h"

namespace kestrune::testbed {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t kMaxHead = 16384;
constexpr std::size_t kMaxBody = 65536;
constexpr std::chrono::seconds kHeadTimeout{10};
constexpr std::chrono::seconds kHandshakeTimeout{10};
constexpr std::chrono::milliseconds kHelloWait{100};
// What the garbage server sends instead of a handshake: a plain station, as a server with TLS
// not set up on its secure port would.
constexpr std::string_view kNoTls =
    "ICY 200 OK\r\ncontent-type:audio/mpeg\r\nicy-name:Not Secure\r\n\r\n"
    "\xFF\xFB\x90\x64\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"sv;

// "{host}" and "{tls-host}" in `text` become the test bed's own addresses.
std::string ReplaceHostMarks(std::string text, const std::string& host,
                             const std::string& tls_host) {
  for (const auto& [mark, value] : {std::pair<std::string_view, const std::string&>{"{host}", host},
                                    {"{tls-host}", tls_host}}) {
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

std::string_view PlaylistType(std::string_view name) {
  if (name.ends_with(".pls")) {
    return "audio/x-scpls";
  }
  if (name.ends_with(".m3u")) {
    return "audio/x-mpegurl";
  }
  if (name.ends_with(".xspf")) {
    return "application/xspf+xml";
  }
  return "text/plain";
}

}  // namespace

std::unique_ptr<TestBed> TestBed::Start(TestBedConfig config, std::string* error) {
  CatalogueResult catalogue = ParseCatalogue(config.catalogue_text);
  if (!catalogue) {
    if (error != nullptr) {
      *error = "catalogue: " + catalogue.error;
    }
    return nullptr;
  }
  std::string community_error;
  std::unique_ptr<CommunityStandIn> community =
      CommunityStandIn::Make(config.community_catalogue_text, &community_error);
  if (!community) {
    if (error != nullptr) {
      *error = "community catalogue: " + community_error;
    }
    return nullptr;
  }
  std::unique_ptr<TestBed> bed(new TestBed(std::move(config), std::move(catalogue.catalogue)));
  bed->community_ = std::move(community);
  TestBed* raw = bed.get();
  bed->credentials_ = TlsCredentials::Make(error);
  if (!bed->credentials_ || !bed->WriteCaFile(error)) {
    return nullptr;
  }
  auto serve_plain = [raw](UniqueFd fd, const StopEvent& stop) {
    SocketStream stream(std::move(fd), stop);
    raw->Serve(stream);
  };
  auto serve_tls = [raw](UniqueFd fd, const StopEvent& stop) {
    raw->ServeTls(std::move(fd), stop, TlsCertificate::kTrusted);
  };
  if (!bed->server_.Start(bed->config_.bind_address, bed->config_.port, serve_plain, error) ||
      !bed->tls_server_.Start(bed->config_.bind_address, bed->config_.tls_port, serve_tls, error)) {
    return nullptr;
  }
  for (const TlsQuirk quirk : kTlsQuirks) {
    auto serve_quirk = [raw, quirk](UniqueFd fd, const StopEvent& stop) {
      raw->ServeTlsQuirk(quirk, std::move(fd), stop);
    };
    if (!bed->quirk_servers_[static_cast<std::size_t>(quirk)].Start(bed->config_.bind_address, 0,
                                                                    serve_quirk, error)) {
      return nullptr;
    }
  }
  return bed;
}

TestBed::TestBed(TestBedConfig config, Catalogue catalogue)
    : config_(std::move(config)), directory_(std::move(catalogue)) {}

TestBed::~TestBed() {
  Stop();
  if (!private_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(private_dir_, ignored);
  }
}

void TestBed::Stop() {
  server_.Stop();
  tls_server_.Stop();
  for (TcpServer& quirk_server : quirk_servers_) {
    quirk_server.Stop();
  }
}

bool TestBed::WriteCaFile(std::string* error) {
  if (config_.ca_file.empty()) {
    std::string folder = (std::filesystem::temp_directory_path() / "kestrune-testbed-XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) {
      if (error != nullptr) {
        *error = "cannot make a folder for the CA certificate";
      }
      return false;
    }
    private_dir_ = folder;
    ca_file_ = private_dir_ / "ca.pem";
  } else {
    ca_file_ = config_.ca_file;
  }
  if (!WriteFileAtomically(ca_file_, credentials_->CaPem())) {
    if (error != nullptr) {
      *error = "cannot write the CA certificate to " + ca_file_.string();
    }
    return false;
  }
  return true;
}

std::string TestBed::HostPort() const {
  std::string address = config_.bind_address == "0.0.0.0" ? "127.0.0.1" : config_.bind_address;
  return address + ":" + std::to_string(Port());
}

std::string TestBed::Url(std::string_view path) const {
  return "http://" + HostPort() + std::string(path);
}

std::string TestBed::TlsHostPort() const {
  return HostWithPort(TlsPort());
}

std::string TestBed::HostWithPort(std::uint16_t port) const {
  const std::string host = HostPort();
  return host.substr(0, host.rfind(':') + 1) + std::to_string(port);
}

std::string TestBed::HttpsUrl(std::uint16_t port, std::string_view path) const {
  return "https://" + HostWithPort(port) + std::string(path);
}

std::string TestBed::SecureUrl(std::string_view path) const {
  return HttpsUrl(TlsPort(), path);
}

std::string TestBed::TlsQuirkUrl(TlsQuirk quirk, std::string_view path) const {
  return HttpsUrl(TlsQuirkPort(quirk), path);
}

std::vector<RecordedRequest> TestBed::DirectoryRequests() const {
  std::vector<RecordedRequest> requests = log_.Snapshot();
  std::erase_if(requests, [this](const RecordedRequest& request) {
    return !request.path.starts_with(config_.directory_path);
  });
  return requests;
}

HttpResponse TestBed::AnswerFeed(std::string_view name) const {
  std::string_view body = EmbeddedFile("feeds/" + std::string(name));
  if (body.empty() || name.find('/') != std::string_view::npos) {
    return NotFoundResponse();
  }
  bool is_xml = body.find("<rss") != std::string_view::npos;
  return HttpResponse{200, is_xml ? "application/rss+xml" : "text/html", std::string(body)};
}

HttpResponse TestBed::AnswerPlaylist(std::string_view name) const {
  const auto take_folder = [&name](std::string_view folder_path) {
    const std::string_view folder = folder_path.substr(kPlaylistPath.size());
    const bool taken = name.starts_with(folder);
    if (taken) {
      name.remove_prefix(folder.size());
    }
    return taken;
  };
  const bool plain = take_folder(kPlainPlaylistPath);
  const bool unsized = !plain && take_folder(kUnsizedPlaylistPath);
  const std::string_view file = EmbeddedFile("playlists/" + std::string(name));
  if (file.empty() || name.find('/') != std::string_view::npos) {
    return NotFoundResponse();
  }
  std::string body(file);
  const std::string host = HostPort();
  const std::string tls_host = HostWithPort(TlsPort());
  for (const auto& [mark, value] : {std::pair<std::string_view, const std::string&>{"{host}", host},
                                    {"{tls_host}", tls_host}}) {
    for (std::size_t at = body.find(mark); at != std::string::npos;
         at = body.find(mark, at + value.size())) {
      body.replace(at, mark.size(), value);
    }
  }
  return HttpResponse{200, std::string(plain ? "text/plain" : PlaylistType(name)), body, !unsized};
}

std::size_t TestBed::CountRequests(std::string_view path) const {
  const std::vector<RecordedRequest> requests = log_.Snapshot();
  return static_cast<std::size_t>(std::count_if(
      requests.begin(), requests.end(), [&](const RecordedRequest& r) { return r.path == path; }));
}

void TestBed::ServeTls(UniqueFd fd, const StopEvent& stop, TlsCertificate certificate,
                       bool close_notify) {
  SslPtr tls(SSL_new(credentials_->ServerContext(certificate)));
  if (!tls) {
    return;
  }
  SocketStream stream(std::move(fd), stop, std::move(tls));
  if (!close_notify) {
    stream.LeaveOutCloseNotify();
  }
  if (stream.AcceptTls(kHandshakeTimeout) == IoResult::kOk) {
    Serve(stream);
  }
}

void TestBed::ServeTlsQuirk(TlsQuirk quirk, UniqueFd fd, const StopEvent& stop) {
  switch (quirk) {
    case TlsQuirk::kOtherHost:
      ServeTls(std::move(fd), stop, TlsCertificate::kOtherHost);
      return;
    case TlsQuirk::kSelfSigned:
      ServeTls(std::move(fd), stop, TlsCertificate::kSelfSigned);
      return;
    case TlsQuirk::kNoCloseNotify:
      ServeTls(std::move(fd), stop, TlsCertificate::kTrusted, false);
      return;
    case TlsQuirk::kCommonNameOnly:
      ServeTls(std::move(fd), stop, TlsCertificate::kCommonNameOnly);
      return;
    case TlsQuirk::kCloseInHandshake:
    case TlsQuirk::kStallInHandshake:
    case TlsQuirk::kGarbage:
      break;
  }
  SocketStream stream(std::move(fd), stop);
  // The client's hello arrives and is dropped meanwhile.
  if (stream.Pause(kHelloWait) != IoResult::kOk) {
    return;
  }
  if (quirk == TlsQuirk::kCloseInHandshake) {
    stream.ResetAndClose();
  } else if (quirk == TlsQuirk::kStallInHandshake) {
    stream.HoldOpen();
  } else if (stream.WriteAll(kNoTls) == IoResult::kOk) {
    stream.FinishAndClose();
  }
}

void TestBed::Serve(SocketStream& stream) {
  std::string head;
  std::string rest;
  if (stream.ReadHead(head, rest, kMaxHead, kHeadTimeout) != IoResult::kOk) {
    return;
  }
  std::optional<HttpRequest> request = ParseHttpRequest(head);
  if (!request) {
    stream.WriteAll(
        HttpResponse{400, "text/html", "<html><body>Bad Request</body></html>\n"}.Render());
    stream.FinishAndClose();
    return;
  }
  if (std::optional<std::string> length = request->Header("Content-Length")) {
    std::size_t body = std::strtoul(length->c_str(), nullptr, 10);
    if (body > rest.size() && body - rest.size() <= kMaxBody) {
      stream.Discard(body - rest.size(), kHeadTimeout);
    }
  }

  HttpResponse response;
  if (request->path == kRequestLogPath) {
    response.body = log_.ToXml();
    if (request->Param("clear") == "1") {
      log_.Clear();
    }
  } else if (request->path == kCaPath) {
    response = HttpResponse{200, "application/x-pem-file", credentials_->CaPem()};
  } else {
    log_.Add(*request, stream.ServerName());
    const std::string& path = request->path;
    const StationConfig* station = config_.FindStation(path);
    // A station of its own below a folder of pages (a playlist behind a redirect) answers first.
    const bool own_station = station != nullptr && !station->path_is_prefix;
    if (path.starts_with(config_.directory_path)) {
      response = directory_.Answer(std::string_view(path).substr(config_.directory_path.size()),
                                   *request, HostPort());
    } else if (path.starts_with(CommunityStandIn::kPath)) {
      const std::string tls_host = SecureUrl("").substr(std::string_view("https://").size());
      response = community_->Answer(std::string_view(path).substr(CommunityStandIn::kPath.size()),
                                    *request, HostPort(), tls_host);
    } else if (path.starts_with(kPlaylistPath) && !own_station) {
      response = AnswerPlaylist(std::string_view(path).substr(kPlaylistPath.size()));
    } else if (path.starts_with(config_.feeds_path) && !own_station) {
      response = AnswerFeed(std::string_view(path).substr(config_.feeds_path.size()));
    } else if (station != nullptr) {
      if (station->answers > 0 && CountRequests(path) > station->answers) {
        return;  // gone for good: closed without an answer
      }
      if (station->location.find('{') == std::string::npos) {
        ServeStation(stream, *request, *station, audio_);
      } else {
        StationConfig redirect = *station;
        redirect.location = ReplaceHostMarks(redirect.location, HostPort(), TlsHostPort());
        ServeStation(stream, *request, redirect, audio_);
      }
      return;
    } else {
      response = NotFoundResponse();
    }
  }
  if (stream.WriteAll(response.Render()) == IoResult::kOk) {
    stream.FinishAndClose();
  }
}

}  // namespace kestrune::testbed
