#include "app/services/app_services.h"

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
  // A directory may bring a first start's favorites itself, once the refresh worker has asked:
  // at the first start (or after a damaged file), and at every start after it with no favorites
  // until its picks came once (a first start without network saved an empty list). A list that
  // holds stations has them already, so one emptied later by the user stays empty.
  if (directory_->FirstStartFavorites() > 0) {
    if (loaded() && settings_.Count() > 0) {
      settings_.MarkFirstPicksTaken();
    }
    const bool never_filled = loaded() && settings_.Count() == 0 && !settings_.FirstPicksTaken();
    // A damaged file counts as none: its stand-in is the picks, as at a first start.
    if (!loaded() || never_filled) {
      settings_.ClearFavorites();
      first_start_picks_ = directory_->FirstStartFavorites();
    }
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
  // Stations the user added while the picks were still to come count as a list of their own.
  if (directory_->FirstStartFavorites() > 0 && settings_.Count() > 0) {
    settings_.MarkFirstPicksTaken();
  }
  const DirectoryClient closing(client_.DirectoryHost(), kClosingTimeouts);
  outcome.saved = SaveSettings(settings_, *settings_path_,
                               identity_.SettingsGetter(IdentityFetchFor(choice_, closing)));
  return outcome;
}

}  // namespace kestrune
