#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::testbed {

// One station the directory knows. Texts are kept exactly as the directory sends them, HTML
// named references included; "{host}" in any text stands for the test bed's own address.
struct CatalogueStation {
  std::string name;
  std::string url;
  std::string genre;
  std::string web;
  std::string phone;
  std::string email;
  std::string bitrate;
  std::string reliability;
  std::string rating;
  std::string server;  // "SHOUTcast" or another server's name
};

// What the directory serves, read from the catalogue file (format in tools/testbed/README.md).
struct Catalogue {
  std::vector<std::string> known_ids;  // accepted without a getID.php call first
  std::vector<std::string> genres;
  std::vector<std::string> news;
  std::string preamble;                       // text sent before "<?xml" ...
  std::vector<std::string> preamble_scripts;  // ... by these scripts
  int page_size = 20;
  std::vector<CatalogueStation> stations;
};

struct CatalogueResult {
  Catalogue catalogue;
  std::string error;  // "line N: what"; empty on success

  explicit operator bool() const { return error.empty(); }
};

CatalogueResult ParseCatalogue(std::string_view text);

}  // namespace kestrune::testbed
