/*
 * Turns the directory setting into a DirectoryChoice and builds the matching parts from it. The
 * choice's kind drives both IdentityFetchFor and MakeStationDirectory, so the two must be given
 * the same choice to fit together.
 */
#include "directory/directory_choice.h"

#include "directory/community_directory.h"
#include "directory/service_directory.h"

namespace kestrune {
namespace {

constexpr std::string_view kCommunity = "community";
constexpr std::string_view kHttps = "https://";

}  // namespace

std::optional<DirectoryChoice> ParseDirectoryChoice(std::string_view value) {
  DirectoryChoice choice;
  if (value == kCommunity) {
    choice.kind = DirectoryChoice::Kind::kCommunity;
    return choice;
  }
  // The "=" is required: a host such as "communityradio" fails this test and falls through to be
  // taken as the service's host.
  if (value.starts_with(kCommunity) && value.size() > kCommunity.size() &&
      value[kCommunity.size()] == '=') {
    std::string_view server = value.substr(kCommunity.size() + 1);
    if (server.ends_with('/')) {
      server.remove_suffix(1);
    }
    // One trailing slash is gone by now; a further slash or a path is refused here, since
    // ParseHostPort accepts no "/" in a name or port. Its result serves only as a check, and the
    // text is stored whole.
    if (!server.starts_with(kHttps) || !ParseHostPort(server.substr(kHttps.size()))) {
      return std::nullopt;
    }
    choice.kind = DirectoryChoice::Kind::kCommunity;
    choice.community_server = std::string(server);
    return choice;
  }
  choice.service_host = std::string(value);
  return choice;
}

std::string DirectorySetting(const std::optional<std::string>& command_line) {
  if (command_line) {
    return *command_line;
  }
  return DirectoryHostSetting();  // KESTRUNE_DIRECTORY, else the build setting
}

IdentityStore::Fetch IdentityFetchFor(const DirectoryChoice& choice,
                                      const DirectoryClient& client) {
  if (choice.kind == DirectoryChoice::Kind::kService) {
    return IdentityStore::FetchFrom(client);
  }
  // Reports kOk with an empty text, so the fetch counts as a success.
  return [] { return DirectoryResult<std::string>{http_error::kOk, std::string()}; };
}

std::unique_ptr<StationDirectory> MakeStationDirectory(const DirectoryChoice& choice,
                                                       IdentityStore& identity) {
  if (choice.kind == DirectoryChoice::Kind::kService) {
    return std::make_unique<ServiceDirectory>(identity);
  }
  std::unique_ptr<CommunityServers> servers =
      choice.community_server.empty() ? std::make_unique<CommunityServers>([] {
        return ResolveServerNames(kCommunityServersName);
      })
                                      : std::make_unique<CommunityServers>(choice.community_server);
  return std::make_unique<CommunityDirectory>(std::move(servers));
}

}  // namespace kestrune
