#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "station_config.h"

namespace kestrune::testbed {

// Everything one test bed serves. A plain value: tests take DefaultTestBedConfig() (or parse
// their own text) and change what they need before starting a TestBed.
struct TestBedConfig {
  std::string bind_address = "127.0.0.1";
  std::uint16_t port = 8000;
  // The TLS listener, which serves everything the plain port serves; 0 picks a free port.
  std::uint16_t tls_port = 0;
  // Where the CA certificate (PEM) goes; empty: a file in a private temporary folder that goes
  // with the test bed.
  std::string ca_file;
  std::string directory_path = "/search_links/API1.6/";
  std::string feeds_path = "/feeds/";
  std::vector<StationConfig> stations;
  std::string catalogue_text;  // the directory's catalogue, in the catalogue format
  // The community stand-in's catalogue (CommunityStandIn, below CommunityStandIn::kPath).
  std::string community_catalogue_text;

  // The station answering `path`: an exact match first, then the longest prefix station.
  const StationConfig* FindStation(std::string_view path) const;
};

struct ConfigResult {
  TestBedConfig config;
  std::string error;  // "line N: what"; empty on success

  explicit operator bool() const { return error.empty(); }
};

// Reads the configuration format described in tools/testbed/README.md. The catalogue is the
// built-in one unless the text names a "[directory]" section with "catalogue=FILE".
ConfigResult ParseTestBedConfig(std::string_view text);

// The built-in configuration: port 8000, the four default stations at the addresses the build
// gives the settings defaults, the quirk stations, the directory and the feeds.
TestBedConfig DefaultTestBedConfig();

// The built-in configuration for tests that play: a free loopback port (0), and every station
// sends more than the chunk pool's low-water mark at once, so a session plays without buffering
// (but those that send no audio keep their own pace).
TestBedConfig PlayAtOnceTestBedConfig();

// The path part of an address such as "http://127.0.0.1:8000/texas-country" ("/" when none).
std::string PathOfAddress(std::string_view address);

}  // namespace kestrune::testbed
