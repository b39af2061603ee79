#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/app_settings.h"

namespace kestrune {

// Returns the identity to write, asking the directory for one when none is held (and storing a
// success in the settings); none when it cannot be had. Runs on the caller's thread.
using IdentityGetter = std::function<std::optional<std::string>(AppSettings&)>;

// The getter for when no directory is at hand: the identity already held.
std::optional<std::string> HeldIdentity(AppSettings& settings);

enum class SettingsFileState {
  kLoaded,      // taken from the file
  kMissing,     // there is no file (nor, maybe, its folder)
  kUnreadable,  // a file is there, but it cannot be read, is not XML or has no `kestrune`
};

// Reads the settings file into freshly created, empty `settings`. Nothing is taken from a file
// that is not kLoaded. Once the `kestrune` element is found the load succeeds whatever its
// children hold.
SettingsFileState LoadSettingsFile(AppSettings& settings, const std::filesystem::path& path);

// Whether LoadSettingsFile took the file.
bool LoadSettings(AppSettings& settings, const std::filesystem::path& path);

// Same, from the file's bytes (the settings fuzzer's entry point).
bool LoadSettingsFromText(AppSettings& settings, std::string_view bytes);

// The four default stations (replacing the favorites) and the three default feeds (appended).
void ApplyDefaultSettings(AppSettings& settings);

// The document Save writes, as text. It is always UTF-8, which no other text of the file can
// then turn into Windows-1252: a text held in memory that is not UTF-8 (which no reader produces)
// is written as if its bytes were Windows-1252 (see XmlElement::SetText).
std::string SettingsToXml(AppSettings& settings, const IdentityGetter& identity);

// What became of an unreadable settings file that was to be kept.
struct KeptFile {
  enum State { kKept, kNothingThere, kFailed };
  State state = kFailed;
  std::filesystem::path path;  // where it is now, when kept
};

// Moves the unreadable settings file at `path` aside before a save replaces it, to
// "<name>.unreadable-YYYYMMDD-HHMMSS" (local time `now`) beside it, or that name followed by "-2",
// "-3"... when taken: an earlier kept copy is never overwritten. kFailed leaves the file where it
// is, and the caller must not save over it.
KeptFile KeepUnreadableSettings(const std::filesystem::path& path,
                                std::chrono::system_clock::time_point now);

// Writes the settings to `path`, creating its folder when needed. The old file stays as it was
// unless the whole new one could be written. False on any failure.
bool SaveSettings(AppSettings& settings, const std::filesystem::path& path,
                  const IdentityGetter& identity = HeldIdentity);

}  // namespace kestrune
