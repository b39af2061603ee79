#pragma once

// For tests that need a desktop of their own (a session bus, a display): the test binary runs
// itself again inside the wrappers that make one, so it never meets the user's desktop.

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {

// Unless `mark` is set, replaces this process with `wrapper` (e.g. {"dbus-run-session", "--"})
// running this binary with the same arguments, `mark` and `environment` set. Returns only when
// it could not (a wrapper missing): then `mark` is unset and the test runs here, to skip.
inline void RerunInside(std::vector<std::string> wrapper, const char* mark,
                        const std::vector<std::pair<const char*, const char*>>& environment,
                        int argc, char** argv) {
  if (std::getenv(mark) != nullptr) {
    return;
  }
  char self[PATH_MAX] = {};
  if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) {
    return;
  }
  std::vector<std::string> words = std::move(wrapper);
  words.emplace_back(self);
  words.insert(words.end(), argv + 1, argv + argc);
  std::vector<char*> command;
  for (std::string& word : words) {
    command.push_back(word.data());
  }
  command.push_back(nullptr);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& [name, value] : environment) {
    const char* before = std::getenv(name);
    saved.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
    ::setenv(name, value, 1);
  }
  ::setenv(mark, "1", 1);
  ::execvp(command[0], command.data());
  ::unsetenv(mark);
  for (const auto& [name, value] : saved) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

}  // namespace kestrune
