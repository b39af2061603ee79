#include "directory_service.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "html_text.h"
#include "platform/text_convert.h"

namespace kestrune::testbed {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string Substitute(std::string_view text, std::string_view host) {
  std::string out(text);
  for (std::size_t at = out.find("{host}"); at != std::string::npos;
       at = out.find("{host}", at + host.size())) {
    out.replace(at, 6, host);
  }
  return out;
}

std::string WithoutScheme(std::string_view address) {
  if (address.size() >= 7 && EqualsIgnoreAsciiCase(address.substr(0, 7), "http://")) {
    address.remove_prefix(7);
  }
  return std::string(address);
}

// Catalogue texts carry HTML references and a client may send Latin-1 or UTF-8, so both sides
// are compared as plain UTF-8.
std::string Comparable(std::string_view text, bool from_catalogue) {
  return ToAsciiLower(from_catalogue ? DecodeHtmlText(text) : NetworkToUtf8(text));
}

bool ContainsIgnoreCase(std::string_view catalogue_text, std::string_view part) {
  return Comparable(catalogue_text, true).find(Comparable(part, false)) != std::string::npos;
}

bool EqualsIgnoreCase(std::string_view catalogue_text, std::string_view wanted) {
  return Comparable(catalogue_text, true) == Comparable(wanted, false);
}

HttpResponse Refusal(int status, std::string_view why) {
  return HttpResponse{status, "text/xml",
                      std::string(kDeclaration) + "<error>" + std::string(why) + "</error>\n"};
}

}  // namespace

DirectoryService::DirectoryService(Catalogue catalogue) : catalogue_(std::move(catalogue)) {}

std::string DirectoryService::IdentityForSerial(std::string_view serial) {
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (char c : serial) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  char text[24];
  std::snprintf(text, sizeof text, "TB%012llX",
                static_cast<unsigned long long>(hash & 0xFFFFFFFFFFFFULL));
  return text;
}

bool DirectoryService::KnowsId(const HttpRequest& request) const {
  std::optional<std::string> id = request.Param("id");
  if (!id || id->empty()) {
    return false;
  }
  if (std::find(catalogue_.known_ids.begin(), catalogue_.known_ids.end(), *id) !=
      catalogue_.known_ids.end()) {
    return true;
  }
  std::lock_guard lock(mutex_);
  return issued_ids_.count(*id) > 0;
}

HttpResponse DirectoryService::Xml(std::string_view script, const std::string& body) const {
  HttpResponse response;
  if (std::find(catalogue_.preamble_scripts.begin(), catalogue_.preamble_scripts.end(), script) !=
      catalogue_.preamble_scripts.end()) {
    response.body = catalogue_.preamble;
  }
  response.body.append(kDeclaration).append(body);
  return response;
}

std::string DirectoryService::StationXml(const CatalogueStation& s, std::string_view host) const {
  auto element = [host](std::string_view name, std::string_view value) {
    return "<" + std::string(name) + ">" + Substitute(value, host) + "</" + std::string(name) + ">";
  };
  return "<station>" + element("name", s.name) + element("url", s.url) + element("genre", s.genre) +
         element("web", s.web) + element("phone", s.phone) + element("email", s.email) +
         element("bitrate", s.bitrate) + element("reliability", s.reliability) +
         element("rating", s.rating) + element("server", s.server) + "</station>\n";
}

HttpResponse DirectoryService::GetId(const HttpRequest& request) {
  std::optional<std::string> serial = request.Param("imei");
  if (!serial || serial->empty()) {
    return Refusal(400, "Missing device serial number");
  }
  std::string id = IdentityForSerial(*serial);
  {
    std::lock_guard lock(mutex_);
    issued_ids_.insert(id);
  }
  return Xml("getID.php", "<response>\n<id>" + id + "</id>\n</response>\n");
}

HttpResponse DirectoryService::Search(const HttpRequest& request, std::string_view host) const {
  std::string genre = request.Param("genre").value_or("");
  std::string text = request.Param("search").value_or("");
  std::string server = request.Param("server").value_or("");
  std::string page_text = request.Param("page").value_or("1");
  int page = 1;
  std::from_chars(page_text.data(), page_text.data() + page_text.size(), page);
  page = std::max(page, 1);

  std::vector<const CatalogueStation*> matches;
  for (const CatalogueStation& station : catalogue_.stations) {
    bool shoutcast = EqualsIgnoreAsciiCase(station.server, "SHOUTcast");
    if ((server == "shoutcast" && !shoutcast) || (server == "unknown" && shoutcast)) {
      continue;
    }
    if (!genre.empty() && !EqualsIgnoreCase(station.genre, genre)) {
      continue;
    }
    if (!text.empty() && !ContainsIgnoreCase(station.name, text) &&
        !ContainsIgnoreCase(station.genre, text)) {
      continue;
    }
    matches.push_back(&station);
  }
  std::string body = "<stations>\n";
  std::size_t first = static_cast<std::size_t>(page - 1) * catalogue_.page_size;
  for (std::size_t i = first; i < matches.size() && i < first + catalogue_.page_size; ++i) {
    body += StationXml(*matches[i], host);
  }
  body += "</stations>\n";
  return Xml("Search1.php", body);
}

HttpResponse DirectoryService::GetStation(const HttpRequest& request, std::string_view host) const {
  std::string wanted = WithoutScheme(request.Param("url").value_or(""));
  std::string body = "<stations>\n";
  for (const CatalogueStation& station : catalogue_.stations) {
    if (!wanted.empty() &&
        EqualsIgnoreAsciiCase(WithoutScheme(Substitute(station.url, host)), wanted)) {
      body += StationXml(station, host);
      break;
    }
  }
  body += "</stations>\n";
  return Xml("getStation.php", body);
}

HttpResponse DirectoryService::Answer(std::string_view script, const HttpRequest& request,
                                      std::string_view host) {
  if (script == "getID.php") {
    return GetId(request);
  }
  static constexpr std::string_view kScripts[] = {"getGenres.php",   "Search1.php",
                                                  "getStation.php",  "reportStation.php",
                                                  "rateStation.php", "getNews.php"};
  if (std::find(std::begin(kScripts), std::end(kScripts), script) == std::end(kScripts)) {
    return NotFoundResponse();
  }
  if (!KnowsId(request)) {
    return Refusal(403, "The application ID is not valid");
  }
  if (script == "getGenres.php") {
    std::string body = "<genres>\n";
    for (const std::string& genre : catalogue_.genres) {
      body += "<genre>" + genre + "</genre>\n";
    }
    return Xml(script, body + "</genres>\n");
  }
  if (script == "Search1.php") {
    return Search(request, host);
  }
  if (script == "getStation.php") {
    return GetStation(request, host);
  }
  if (script == "getNews.php") {
    std::string body = "<newslist>\n";
    for (const std::string& news : catalogue_.news) {
      body += "<news>" + news + "</news>\n";
    }
    return Xml(script, body + "</newslist>\n");
  }
  // reportStation.php and rateStation.php: the service only takes note.
  bool has_url = !request.Param("url").value_or("").empty();
  return Xml(script, has_url ? "<result>OK</result>\n" : "<result>ERROR</result>\n");
}

}  // namespace kestrune::testbed
