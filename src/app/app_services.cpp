#include "app/app_services.h"

#include <utility>

namespace kestrune {

namespace {

// A directory text that does not parse (a community server that is not https) is taken as a
// service host, whose requests then fail as any bad host's do; the program refuses such a text
// before it gets here.
DirectoryChoice ChoiceOf(const std::string& directory) {
  DirectoryChoice fallback;
  fallback.service_host = directory;
  return ParseDirectoryChoice(directory).value_or(fallback);
}

}  // namespace

AppServices::AppServices(std::optional<std::filesystem::path> settings_path, std::string directory,
                         HttpTimeouts timeouts)
    : settings_path_(std::move(settings_path)),
      choice_(ChoiceOf(directory)),
      client_(choice_.service_host, timeouts),
      identity_(IdentityFetchFor(choice_, client_)),
      directory_(MakeStationDirectory(choice_, identity_)),
      notifier_(*directory_, client_),
      feed_reads_(settings_, client_) {
  if (settings_path_) {
    file_state_ = LoadSettingsFile(settings_, *settings_path_);
  }
  if (!loaded()) {
    ApplyDefaultSettings(settings_);
  }
  // A directory may bring a first start's favorites itself, once the refresh worker has asked.
  if (directory_->FirstStartFavorites() > 0 && file_state_ == SettingsFileState::kMissing) {
    while (settings_.Count() > 0) {
      settings_.Remove(0);
    }
    first_start_picks_ = directory_->FirstStartFavorites();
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
                               identity_.SettingsGetter(IdentityFetchFor(choice_, closing)));
  return outcome;
}

}  // namespace kestrune
