#pragma once

#include <filesystem>
#include <optional>

namespace kestrune {

// Where the settings file lives: `override_path` when given (the --settings option), otherwise
// $XDG_CONFIG_HOME/kestrune/settings.xml, falling back to ~/.config/kestrune/settings.xml.
// None when neither an override, an absolute XDG_CONFIG_HOME nor a home folder can be found;
// then neither loading nor saving is attempted.
std::optional<std::filesystem::path> SettingsPath(
    const std::optional<std::filesystem::path>& override_path = std::nullopt);

}  // namespace kestrune
