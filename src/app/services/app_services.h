#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/platform_kind.h"
#include "app/services/favorites_model.h"
#include "app/services/feed_read_service.h"
#include "directory/directory_choice.h"
#include "directory/directory_client.h"
#include "directory/identity_store.h"
#include "directory/station_notifier.h"
#include "model/app_settings.h"
#include "model/settings_store.h"
#include "platform/tracked_threads.h"

namespace kestrune {

// What the program keeps for its whole run beside the main window: the settings (loaded, or the
// defaults), the directory client, the identity shared with the workers and the notifier that
// sends ratings. Created before the window and destroyed after it. The settings belong to the UI
// thread; see IdentityStore and StationNotifier for theirs.
//
// Shutdown order: the window saves (Save, which first cancels every directory request), then its
// own workers are joined; destroying this object then joins the feed readers, the screens'
// errands and the notifier's threads before the directory, the store and the client go.
class AppServices {
 public:
  // The identity request of the save at close: over within a few seconds, whatever the directory
  // does, so that closing never waits long on it.
  static constexpr HttpTimeouts kClosingTimeouts{std::chrono::milliseconds(3000),
                                                 std::chrono::milliseconds(3000),
                                                 std::chrono::milliseconds(3000)};

  struct SaveOutcome {
    bool saved = false;
  };

  // `settings_path` none: nothing is loaded and saving fails (the user is told at exit).
  // `directory` is a DirectoryChoice text: a service host, "community" or "community=URL".
  AppServices(std::optional<std::filesystem::path> settings_path, std::string directory,
              HttpTimeouts timeouts = {});

  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  AppSettings& settings() { return settings_; }
  // The favorites' one writer; every view of them watches it.
  FavoritesModel& favorites() { return favorites_; }
  // Whether the settings came from the file (else the defaults are in place).
  bool loaded() const { return file_state_ == SettingsFileState::kLoaded; }
  // Whether a settings file was there but could not be read (the defaults are in place, and the
  // file is moved aside before the first save rather than overwritten).
  bool unreadable() const { return file_state_ == SettingsFileState::kUnreadable; }
  const std::optional<std::filesystem::path>& settings_path() const { return settings_path_; }

  DirectoryClient& client() { return client_; }
  // Every caller's way to the directory, whichever kind it is.
  StationDirectory& directory() { return *directory_; }
  // Requests the screens start and may leave behind (Back does not wait for them); joined when
  // this object goes, after the client was cancelled.
  TrackedThreads& errands() { return errands_; }
  // How many of the directory's most-voted stations a first start (no settings file, or one whose
  // favorites are empty and whose picks never came) takes as its favorites, in place of the
  // default ones; 0 for the directory service.
  int first_start_picks() const { return first_start_picks_; }
  IdentityStore& identity() { return identity_; }
  StationNotifier& notifier() { return notifier_; }
  FeedReadService& feed_reads() { return feed_reads_; }

  // Read once from KESTRUNE_PLATFORM; tests set it.
  PlatformKind platform_kind() const { return platform_kind_; }
  void set_platform_kind(PlatformKind kind) { platform_kind_ = kind; }

  // Moves a settings file that could not be read aside, so that no save overwrites it, and
  // returns where it was kept; none when there was nothing to keep or it could not be moved
  // (then it is tried again before each save, and the save is refused while it fails).
  std::optional<std::filesystem::path> KeepUnreadable();

  // The save at close: cancels every directory request still running, moves an unreadable
  // settings file aside (not saving when that fails, so it is never overwritten), then writes the
  // settings, asking the directory for an identity through a client of its own with
  // kClosingTimeouts when none is held yet. Without one the save goes on with an empty `id`.
  SaveOutcome Save();
  // From here on every directory request ends at once.
  void CancelRequests() { client_.Cancel(); }

 private:
  const std::optional<std::filesystem::path> settings_path_;
  AppSettings settings_;
  FavoritesModel favorites_{settings_};
  SettingsFileState file_state_ = SettingsFileState::kMissing;
  const DirectoryChoice choice_;
  DirectoryClient client_;
  IdentityStore identity_;
  const std::unique_ptr<StationDirectory> directory_;
  int first_start_picks_ = 0;
  StationNotifier notifier_;    // after the client, the store and the directory: joined first
  TrackedThreads errands_;      // likewise
  FeedReadService feed_reads_;  // likewise
  PlatformKind platform_kind_ = QueryPlatformKind();
};

}  // namespace kestrune
