#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "directory/identity_store.h"
#include "directory/station_directory.h"

namespace kestrune {

// Which directory the program talks to, from a text such as `--directory` takes:
//   "community"                      the community directory's public servers;
//   "community=https://HOST[:PORT]"  one community server (the test bed's stand-in, tests);
//   "HOST[:PORT]"                    the directory service on that host.
struct DirectoryChoice {
  enum class Kind { kService, kCommunity };
  Kind kind = Kind::kService;
  std::string service_host;      // kService: "HOST[:PORT]"
  std::string community_server;  // kCommunity: "https://HOST[:PORT]", empty for the public ones
};

// None for a community server that is not "https://" followed by a host and an optional port.
// Any other text names the service's host, unchecked as before (a bad one makes every request
// fail with http_error::kInvalidUrl).
std::optional<DirectoryChoice> ParseDirectoryChoice(std::string_view value);

// The command line's value when given, else KESTRUNE_DIRECTORY when set and not empty, else the
// build setting.
std::string DirectorySetting(const std::optional<std::string>& command_line);

// How the identity for `choice` is asked for through `client` (which must outlive the fetch):
// the service's identity request, or, for the community directory, which issues none, an empty
// identity without any request.
IdentityStore::Fetch IdentityFetchFor(const DirectoryChoice& choice, const DirectoryClient& client);

// The directory for `choice`. `identity` is used by the service only and must outlive it.
std::unique_ptr<StationDirectory> MakeStationDirectory(const DirectoryChoice& choice,
                                                       IdentityStore& identity);

}  // namespace kestrune
