#include "catalogue.h"

#include <charconv>

#include "ini_document.h"

namespace kestrune::testbed {

CatalogueResult ParseCatalogue(std::string_view text) {
  CatalogueResult result;
  Catalogue& catalogue = result.catalogue;
  IniDocument doc = ParseIni(text);
  if (!doc) {
    result.error = "line " + std::to_string(doc.error_line) + ": " + doc.error;
    return result;
  }
  auto fail = [&result](int line, const std::string& what) {
    result.error = "line " + std::to_string(line) + ": " + what;
    return result;
  };
  for (const IniSection& section : doc.sections) {
    if (section.name.empty() && section.entries.empty()) {
      continue;
    }
    if (section.name == "catalogue") {
      for (const IniEntry& entry : section.entries) {
        if (entry.key == "known_id") {
          catalogue.known_ids.push_back(entry.value);
        } else if (entry.key == "genre") {
          catalogue.genres.push_back(entry.value);
        } else if (entry.key == "news") {
          catalogue.news.push_back(entry.value);
        } else if (entry.key == "preamble") {
          catalogue.preamble = entry.value;
        } else if (entry.key == "preamble_script") {
          catalogue.preamble_scripts.push_back(entry.value);
        } else if (entry.key == "page_size") {
          auto [end, ec] = std::from_chars(
              entry.value.data(), entry.value.data() + entry.value.size(), catalogue.page_size);
          if (ec != std::errc() || catalogue.page_size < 1) {
            return fail(entry.line, "bad page_size");
          }
        } else {
          return fail(entry.line, "unknown catalogue setting \"" + entry.key + "\"");
        }
      }
      continue;
    }
    if (section.name != "station") {
      return fail(section.line, "unknown section \"" + section.name + "\"");
    }
    CatalogueStation station;
    for (const IniEntry& entry : section.entries) {
      std::string* field = entry.key == "name"          ? &station.name
                           : entry.key == "url"         ? &station.url
                           : entry.key == "genre"       ? &station.genre
                           : entry.key == "web"         ? &station.web
                           : entry.key == "phone"       ? &station.phone
                           : entry.key == "email"       ? &station.email
                           : entry.key == "bitrate"     ? &station.bitrate
                           : entry.key == "reliability" ? &station.reliability
                           : entry.key == "rating"      ? &station.rating
                           : entry.key == "server"      ? &station.server
                                                        : nullptr;
      if (field == nullptr) {
        return fail(entry.line, "unknown station field \"" + entry.key + "\"");
      }
      *field = entry.value;
    }
    catalogue.stations.push_back(std::move(station));
  }
  return result;
}

}  // namespace kestrune::testbed
