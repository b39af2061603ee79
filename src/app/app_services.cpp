#include "app/app_services.h"

#include <utility>

#include "model/settings_store.h"

namespace kestrune {

AppServices::AppServices(std::optional<std::filesystem::path> settings_path,
                         std::string directory_host, HttpTimeouts timeouts)
    : settings_path_(std::move(settings_path)),
      client_(std::move(directory_host), timeouts),
      identity_(client_),
      notifier_(client_, identity_),
      feed_reads_(settings_, client_) {
  loaded_ = settings_path_ && LoadSettings(settings_, *settings_path_);
  if (!loaded_) {
    ApplyDefaultSettings(settings_);
  }
  identity_.Seed(settings_);
}

bool AppServices::Save() {
  if (!settings_path_) {
    return false;
  }
  return SaveSettings(settings_, *settings_path_, identity_.SettingsGetter());
}

}  // namespace kestrune
