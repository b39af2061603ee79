#include "test_bed.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "embedded_data.h"
#include "station_stream.h"

namespace kestrune::testbed {
namespace {

constexpr std::size_t kMaxHead = 16384;
constexpr std::size_t kMaxBody = 65536;
constexpr std::chrono::seconds kHeadTimeout{10};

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
  std::unique_ptr<TestBed> bed(new TestBed(std::move(config), std::move(catalogue.catalogue)));
  TestBed* raw = bed.get();
  if (!bed->server_.Start(
          bed->config_.bind_address, bed->config_.port,
          [raw](UniqueFd fd, const StopEvent& stop) { raw->Serve(std::move(fd), stop); }, error)) {
    return nullptr;
  }
  return bed;
}

TestBed::TestBed(TestBedConfig config, Catalogue catalogue)
    : config_(std::move(config)), directory_(std::move(catalogue)) {}

TestBed::~TestBed() {
  server_.Stop();
}

std::string TestBed::HostPort() const {
  std::string address = config_.bind_address == "0.0.0.0" ? "127.0.0.1" : config_.bind_address;
  return address + ":" + std::to_string(Port());
}

std::string TestBed::Url(std::string_view path) const {
  return "http://" + HostPort() + std::string(path);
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
  const bool plain = name.starts_with(kPlainPlaylistPath.substr(kPlaylistPath.size()));
  if (plain) {
    name.remove_prefix(kPlainPlaylistPath.size() - kPlaylistPath.size());
  }
  const std::string_view file = EmbeddedFile("playlists/" + std::string(name));
  if (file.empty() || name.find('/') != std::string_view::npos) {
    return NotFoundResponse();
  }
  std::string body(file);
  const std::string host = HostPort();
  for (std::size_t at = body.find("{host}"); at != std::string::npos;
       at = body.find("{host}", at + host.size())) {
    body.replace(at, 6, host);
  }
  return HttpResponse{200, std::string(plain ? "text/plain" : PlaylistType(name)), body};
}

std::size_t TestBed::CountRequests(std::string_view path) const {
  const std::vector<RecordedRequest> requests = log_.Snapshot();
  return static_cast<std::size_t>(std::count_if(
      requests.begin(), requests.end(), [&](const RecordedRequest& r) { return r.path == path; }));
}

void TestBed::Serve(UniqueFd fd, const StopEvent& stop) {
  SocketStream stream(std::move(fd), stop);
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
  } else {
    log_.Add(*request);
    const std::string& path = request->path;
    if (path.starts_with(config_.directory_path)) {
      response = directory_.Answer(std::string_view(path).substr(config_.directory_path.size()),
                                   *request, HostPort());
    } else if (path.starts_with(kPlaylistPath)) {
      response = AnswerPlaylist(std::string_view(path).substr(kPlaylistPath.size()));
    } else if (path.starts_with(config_.feeds_path)) {
      response = AnswerFeed(std::string_view(path).substr(config_.feeds_path.size()));
    } else if (const StationConfig* station = config_.FindStation(path)) {
      if (station->answers > 0 && CountRequests(path) > station->answers) {
        return;  // gone for good: closed without an answer
      }
      ServeStation(stream, *request, *station, loops_);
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
