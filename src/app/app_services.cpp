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

AppServices::SaveOutcome AppServices::Save() {
  // Nothing the workers could still find out is worth a wait at close; a worker's identity
  // request that is under way ends at once too, and the save then goes on without it.
  CancelRequests();
  SaveOutcome outcome;
  if (!settings_path_) {
    return outcome;
  }
  if (unreadable()) {
    const KeptFile kept = KeepUnreadableSettings(*settings_path_, std::chrono::system_clock::now());
    if (kept.state == KeptFile::kFailed) {
      return outcome;
    }
    if (kept.state == KeptFile::kKept) {
      outcome.kept_unreadable = kept.path;
    }
    file_state_ = SettingsFileState::kMissing;  // moved aside: a later save may write
  }
  const DirectoryClient closing(client_.DirectoryHost(), kClosingTimeouts);
  outcome.saved = SaveSettings(settings_, *settings_path_,
                               identity_.SettingsGetter(IdentityStore::FetchFrom(closing)));
  return outcome;
}

}  // namespace kestrune
