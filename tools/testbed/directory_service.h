#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "catalogue.h"
#include "http_request.h"
#include "http_response.h"

namespace kestrune::testbed {

// The station directory's scripts (getID.php, getGenres.php, Search1.php, getStation.php,
// reportStation.php, rateStation.php, getNews.php) over one catalogue. Every script but getID.php
// refuses a request whose `id` it did not issue and the catalogue does not list, with
// 403 Forbidden and an <error> document. Safe from any thread.
class DirectoryService {
 public:
  explicit DirectoryService(Catalogue catalogue);

  // Answers `script` (the name after the directory path). `host` ("127.0.0.1:8000") replaces
  // "{host}" in the catalogue's texts.
  HttpResponse Answer(std::string_view script, const HttpRequest& request, std::string_view host);

  // The identity getID.php issues for a serial number: always the same for the same serial.
  static std::string IdentityForSerial(std::string_view serial);

 private:
  bool KnowsId(const HttpRequest& request) const;
  HttpResponse Xml(std::string_view script, const std::string& body) const;
  std::string StationXml(const CatalogueStation& station, std::string_view host) const;
  HttpResponse GetId(const HttpRequest& request);
  HttpResponse Search(const HttpRequest& request, std::string_view host) const;
  HttpResponse GetStation(const HttpRequest& request, std::string_view host) const;

  const Catalogue catalogue_;
  mutable std::mutex mutex_;
  std::set<std::string> issued_ids_;  // guarded by mutex_
};

}  // namespace kestrune::testbed
