#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http_request.h"
#include "http_response.h"

namespace kestrune::testbed {

// One station of the community stand-in, as its catalogue gives it.
struct CommunityStandInStation {
  std::string uuid;
  std::string name;
  std::string url;
  std::string url_resolved;  // the url itself when the catalogue gives none
  std::string tags;          // comma-separated
  std::string homepage;
  std::string codec;  // as the real directory names them: "MP3", "AAC+", "AAC,H.264"...
  std::int64_t bitrate = 0;
  bool hls = false;
  std::int64_t votes = 0;
  bool last_check_ok = false;
};

// A stand-in of the community directory's API (radio-browser.info) in its XML format, over its
// own catalogue (tools/testbed/data/community.ini): station search, tags by station count,
// stations by address and the click count. Paths start with kPath. Safe from any thread.
//
// It filters as the real server does: a search's `codec` only when given, and then the whole
// codec, letter case ignored (its LOWER(Codec)=LOWER(:codec)), so "AAC" finds neither "AAC+" nor
// "AAC,H.264".
class CommunityStandIn {
 public:
  static constexpr std::string_view kPath = "/xml/";

  // None, with `error` set ("line N: what"), when the catalogue does not parse.
  static std::unique_ptr<CommunityStandIn> Make(std::string_view catalogue, std::string* error);

  // Answers `path` (below kPath). In the catalogue's addresses "{host}" becomes `host` and
  // "{tls-host}" becomes `tls_host`.
  HttpResponse Answer(std::string_view path, const HttpRequest& request, std::string_view host,
                      std::string_view tls_host);

  // How many clicks the station with this id was given during this run.
  std::int64_t Clicks(std::string_view uuid) const;

 private:
  explicit CommunityStandIn(std::vector<CommunityStandInStation> stations)
      : stations_(std::move(stations)), clicks_(stations_.size(), 0) {}

  const std::vector<CommunityStandInStation> stations_;
  mutable std::mutex mutex_;
  std::vector<std::int64_t> clicks_;  // guarded by mutex_; one per station
};

}  // namespace kestrune::testbed
