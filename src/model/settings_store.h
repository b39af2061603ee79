#pragma once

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

// Reads the settings file into freshly created, empty `settings`. False when nothing was taken
// from it: a missing, unreadable or malformed file, or one without a `kestrune` element. Once
// that element is found the load succeeds whatever its children hold.
bool LoadSettings(AppSettings& settings, const std::filesystem::path& path);

// Same, from the file's bytes (the settings fuzzer's entry point).
bool LoadSettingsFromText(AppSettings& settings, std::string_view bytes);

// The four default stations (replacing the favorites) and the three default feeds (appended).
void ApplyDefaultSettings(AppSettings& settings);

// The document Save writes, as text.
std::string SettingsToXml(AppSettings& settings, const IdentityGetter& identity);

// Writes the settings to `path`, creating its folder when needed. The old file stays as it was
// unless the whole new one could be written. False on any failure.
bool SaveSettings(AppSettings& settings, const std::filesystem::path& path,
                  const IdentityGetter& identity = HeldIdentity);

}  // namespace kestrune
