#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/feed_read_service.h"
#include "app/platform_kind.h"
#include "directory/directory_client.h"
#include "directory/identity_store.h"
#include "directory/station_notifier.h"
#include "model/app_settings.h"
#include "model/settings_store.h"

namespace kestrune {

// What the program keeps for its whole run beside the main window: the settings (loaded, or the
// defaults), the directory client, the identity shared with the workers and the notifier that
// sends ratings. Created before the window and destroyed after it. The settings belong to the UI
// thread; see IdentityStore and StationNotifier for theirs.
//
// Shutdown order: the window saves (Save, which first cancels every directory request), then its
// own workers are joined; destroying this object then joins the feed readers and the notifier's
// threads before the store and the client go.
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
  AppServices(std::optional<std::filesystem::path> settings_path, std::string directory_host,
              HttpTimeouts timeouts = {});

  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  AppSettings& settings() { return settings_; }
  // Whether the settings came from the file (else the defaults are in place).
  bool loaded() const { return file_state_ == SettingsFileState::kLoaded; }
  // Whether a settings file was there but could not be read (the defaults are in place, and the
  // file is moved aside before the first save rather than overwritten).
  bool unreadable() const { return file_state_ == SettingsFileState::kUnreadable; }
  const std::optional<std::filesystem::path>& settings_path() const { return settings_path_; }

  DirectoryClient& client() { return client_; }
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
  SettingsFileState file_state_ = SettingsFileState::kMissing;
  DirectoryClient client_;
  IdentityStore identity_;
  StationNotifier notifier_;    // after the client and the store: joined before they go
  FeedReadService feed_reads_;  // likewise
  PlatformKind platform_kind_ = QueryPlatformKind();
};

}  // namespace kestrune
