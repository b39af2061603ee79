#pragma once

#include <QLabel>
#include <QLineEdit>

#include <optional>
#include <string>

#include "app/kit/event_loop_target.h"
#include "app/kit/screen_dialog.h"
#include "app/services/favorites_model.h"
#include "directory/station_notifier.h"
#include "model/app_settings.h"
#include "platform/message_box.h"
#include "platform/worker_thread.h"
#include "stream/icy_header.h"
#include "stream/playlist.h"
#include "stream/playlist_fetch.h"
#include "stream/station_address.h"
#include "stream/stream_session.h"

namespace kestrune {

namespace add_station {
inline constexpr int kDialog = 128;
inline constexpr int kMenuId = 129;
inline constexpr int kHelp = 1036;
inline constexpr int kAddressField = 1020;
inline constexpr int kWaitText = 1037;
inline constexpr int kAdd = 40056;

// The longest address the field takes.
inline constexpr int kMaxAddressLength = 2048;

inline constexpr const char* kTitle = "Add station";
inline constexpr const char* kHelpText =
    "If you are looking for a station, please go back and use Search from the menu. If you'd "
    "like to add a streaming URL which is on-line now, please enter the URL:";
inline constexpr const char* kAddressLabel = "URL:";
inline constexpr const char* kWaitMessage = "Checking the URL... Please wait...";
inline constexpr const char* kAddItem = "Add";

// Boxes, word for word.
inline MessageBoxSpec NoAddressBox() {
  return {"Please enter a URL.", "URL", BoxIcon::kError, BoxButtons::kOk};
}
inline MessageBoxSpec InvalidAddressBox() {
  return {"Please enter a valid URL.", "URL", BoxIcon::kError, BoxButtons::kOk};
}
inline MessageBoxSpec CannotSplitBox() {
  return {"Can't crack the broadcasting URL!", "URL", BoxIcon::kError, BoxButtons::kOk};
}
inline MessageBoxSpec CannotCheckBox() {
  return {"Can't check the broadcasting URL!", "URL", BoxIcon::kError, BoxButtons::kOk};
}
inline MessageBoxSpec NoHeaderBox() {
  return {"Invaid information returned from the station!", "Station", BoxIcon::kError,
          BoxButtons::kOk};
}
inline MessageBoxSpec NotRadioBox() {
  return {"This is not a radio station!", "Station", BoxIcon::kError, BoxButtons::kOk};
}
inline MessageBoxSpec UnsupportedFormatBox() {
  return {"Unsupported audio format!", "Station", BoxIcon::kError, BoxButtons::kOk};
}
inline MessageBoxSpec AlreadyAddedBox() {
  return {"This station is already added.", "Favorites", BoxIcon::kInformation, BoxButtons::kOk};
}
inline MessageBoxSpec AddQuestion(const std::string& text) {
  return {text, "Add to Favorites", BoxIcon::kQuestion, BoxButtons::kOkCancel};
}
// Playlists (an address that hands out a playlist instead of a stream).
inline MessageBoxSpec PlaylistUnreadableBox() {
  return {"The playlist at this address could not be read.", "Station", BoxIcon::kError,
          BoxButtons::kOk};
}
inline MessageBoxSpec PlaylistEmptyBox() {
  return {"The playlist at this address lists no stations.", "Station", BoxIcon::kError,
          BoxButtons::kOk};
}
// Added to a refusal of a playlist's entry, naming the host that refused.
inline std::string PlaylistEntryNote(const std::string& host) {
  return "\r\n\r\nStation in the playlist: " + host;
}
}  // namespace add_station

// The question before a station is added: "Name: ", "Genre: " and "Bitrate: " lines for what
// the station told (and `name` instead of the station's own name when a playlist gave one).
std::string ComposeAddQuestion(const IcyHeader& header, const std::string& name);

// The add-station screen (dialog 128): the user types a stream's address; "Add" checks its form,
// then probes the station with a stream session of the screen's own (its own stop event and
// thread, probe mode) and, when the station is an MPEG radio station, asks, adds it to the
// favorites and reports it to the directory. An address that answers with a playlist is read
// and its first http:// or https:// entry probed instead; the favorite then keeps the stream's
// address and the playlist's title. "Back" stops a probe that is under way.
//
// UI thread only; `favorites` and `notifier` must outlive the screen.
class AddStationScreen final : public ScreenDialog {
 public:
  AddStationScreen(const ScreenContext& context, QWidget& owner, FavoritesModel& favorites,
                   StationNotifier& notifier);
  ~AddStationScreen() override;

  QLineEdit& address_field() const { return *address_; }
  QLabel& wait_text() const { return *wait_; }
  QLabel& help_text() const { return *help_; }
  // A check (probe or playlist read) is under way.
  bool checking() const { return checking_; }

  void done(int result) override;

 protected:
  void OnCommand(int id) override;
  void OnPrepareMenu(QMenu& menu) override;
  void LayOut() override;

 private:
  void Add();
  bool StartProbe(const StationAddress& address);
  bool StartPlaylistRead(const StationAddress& address);
  void OnMessage(Message& message);
  void OnHeader(const IcyHeader* header);
  void OnPlaylistRead(const PlaylistFetch* fetch);
  void OnStreamEnded(int code);
  void Confirm(const IcyHeader& header);
  void SetChecking(bool checking);
  void StopCheck();
  void ShowStreamFailure(int code);
  // Shows a refusal of the station probed, naming a playlist entry's host.
  BoxAnswer ShowRefusal(MessageBoxSpec box);

  FavoritesModel& favorites_;
  StationNotifier& notifier_;
  QLabel* help_ = nullptr;           // owned by this
  QLabel* address_label_ = nullptr;  // owned by this
  QLineEdit* address_ = nullptr;     // owned by this
  QLabel* wait_ = nullptr;           // owned by this

  bool checking_ = false;
  std::string typed_;                   // the address as typed (trimmed)
  StationAddress checked_;              // what the current check talks to
  std::optional<PlaylistEntry> entry_;  // set while the entry of a playlist is probed

  // The check thread posts here, so it is declared before the session and the thread.
  EventLoopTarget target_;
  StreamSession session_;  // written by the UI thread only while no check thread runs
  WorkerThread check_;     // last: joined before the rest goes
};

}  // namespace kestrune
