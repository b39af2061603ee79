#pragma once

namespace kestrune {

// The main window's children, created in this order with these ids.
enum class ControlId : int {
  kPlayButton = 1,
  kStatusLine = 2,
  kSongLine = 3,
  kFavoritesList = 4,
  kMessageLine = 5,
  kUpArrow = 6,
  kDownArrow = 7,
};

// The main menu's command ids.
namespace command {
inline constexpr int kStartPlayer = 40031;
inline constexpr int kHotPicks = 40018;
inline constexpr int kSearchShoutcast = 40047;
inline constexpr int kSearchOther = 40048;
inline constexpr int kFavorites = 40015;
inline constexpr int kAddStation = 40057;
inline constexpr int kPodcast = 40069;
inline constexpr int kLastNews = 40022;
inline constexpr int kShare = 40062;
inline constexpr int kAbout = 40023;
inline constexpr int kClose = 40035;
}  // namespace command

// Texts of the main window, word for word.
namespace text {
inline constexpr const char* kWindowTitle = "Kestrune";
// Also the key of the one-copy-per-user check.
inline constexpr const char* kClassName = "KESTRUNE";
inline constexpr const char* kWelcome = "Welcome to Kestrune!";
inline constexpr const char* kClosing = "Closing... Please wait";
inline constexpr const char* kGettingNews = "Getting Last News...";
inline constexpr const char* kFileMenu = "File";
inline constexpr const char* kStartPlayer = "Start player";
inline constexpr const char* kStopPlayer = "Stop player";
inline constexpr const char* kFailedToSave = "Failed to save the settings!";
// Followed by the path of the copy that was kept.
inline constexpr const char* kUnreadableSettingsKept =
    "The settings file could not be read, so the default settings were used. The unreadable "
    "file was kept as ";
}  // namespace text

}  // namespace kestrune
