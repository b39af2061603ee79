#include "app/app_services.h"

#include <utility>

namespace kestrune {

AppServices::AppServices(std::optional<std::filesystem::path> settings_path,
                         std::string directory_host, HttpTimeouts timeouts)
    : settings_path_(std::move(settings_path)),
      client_(std::move(directory_host), timeouts),
      identity_(client_),
      notifier_(client_, identity_),
      feed_reads_(settings_, client_) {
  if (settings_path_) {
    file_state_ = LoadSettingsFile(settings_, *settings_path_);
  }
  if (!loaded()) {
    ApplyDefaultSettings(settings_);
  }
  identity_.Seed(settings_);
}

std::optional<std::filesystem::path> AppServices::KeepUnreadable() {
  if (!settings_path_ || !unreadable()) {
    return std::nullopt;
  }
  const KeptFile kept = KeepUnreadableSettings(*settings_path_, std::chrono::system_clock::now());
  if (kept.state == KeptFile::kFailed) {
    return std::nullopt;
  }
  file_state_ = SettingsFileState::kMissing;  // moved aside (or gone): a save may write
  if (kept.state != KeptFile::kKept) {
    return std::nullopt;
  }
  return kept.path;
}

AppServices::SaveOutcome AppServices::Save() {
  // Nothing the workers could still find out is worth a wait at close; a worker's identity
  // request that is under way ends at once too, and the save then goes on without it.
  CancelRequests();
  SaveOutcome outcome;
  if (!settings_path_) {
    return outcome;
  }
  KeepUnreadable();
  if (unreadable()) {
    return outcome;  // still in place: never saved over
  }
  const DirectoryClient closing(client_.DirectoryHost(), kClosingTimeouts);
  outcome.saved = SaveSettings(settings_, *settings_path_,
                               identity_.SettingsGetter(IdentityStore::FetchFrom(closing)));
  return outcome;
}

}  // namespace kestrune
