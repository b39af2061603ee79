#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kestrune {
namespace {

std::optional<std::filesystem::path> HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home);
  }
  // getpwuid_r instead of getpwuid: the refresh worker may ask for paths at the same time.
  passwd entry{};
  passwd* result = nullptr;
  std::string buffer(16384, '\0');
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return std::filesystem::path(result->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> SettingsPath(
    const std::optional<std::filesystem::path>& override_path) {
  if (override_path && !override_path->empty()) {
    return *override_path;
  }
  std::filesystem::path config;
  // The XDG rules say a relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (auto home = HomeFolder()) {
    config = *home / ".config";
  } else {
    return std::nullopt;
  }
  return config / "kestrune" / "settings.xml";
}

}  // namespace kestrune
