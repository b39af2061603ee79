#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace kestrune {

class MainWindow;

// The main window as the desktop's media keys and sound menu see it: MPRIS 2 under the bus name
// org.mpris.MediaPlayer2.kestrune, object /org/mpris/MediaPlayer2, with the root interface
// (MprisRootAdaptor) and the player interface (MprisPlayerAdaptor). A radio has no position and
// cannot pause, so Pause stops, there is no seeking, and each favorite is one "track".
//
// It follows the window: the window's state observer and the favorites list's signals say when
// something may have changed, and one PropertiesChanged per turn of the event loop carries what
// did. Commands from the bus are queued and run like the play button, the arrows and "Close";
// while a modal box or screen is open they are ignored, so no two commands overlap.
//
// Without a connected bus, or when the name is taken, it registers nothing and says nothing.
// UI thread only; `window` must outlive it.
class MprisService final : public QObject {
 public:
  explicit MprisService(MainWindow& window, QDBusConnection bus = QDBusConnection::sessionBus());
  ~MprisService() override;

  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // True while the name and the object are on the bus.
  bool registered() const { return registered_; }

  // org.mpris.MediaPlayer2
  void Raise();
  void Quit();

  // org.mpris.MediaPlayer2.Player
  void Play();
  void Pause();
  void PlayPause();
  void Stop();
  void Next();
  void Previous();
  QString PlaybackStatus() const;
  QVariantMap Metadata() const;
  bool CanGoNext() const { return state_.next_row >= 0; }
  bool CanGoPrevious() const { return state_.previous_row >= 0; }
  bool CanPlay() const { return state_.playing || state_.selected_row >= 0; }

 private:
  // What the desktop is shown; compared field by field to tell what changed.
  struct State {
    bool playing = false;
    int selected_row = -1;
    int next_row = -1;  // the favorite Next would select, or none
    int previous_row = -1;
    int station_row = -1;  // the favorite playing, else the selected one; -1 for none
    QString station_name;
    QString station_url;  // with its scheme
    QString title;        // the stream title; empty until one arrives
  };

  // Reads the window again; called synchronously on every change it reports, so the station
  // that a session started with is caught before the selection can move on.
  void Refresh();
  // Sends what changed since the last signal, once per turn of the event loop.
  void SendChanges();
  void Later(std::function<void()> command);
  // The play button, as a click.
  void Press();
  void Step(int delta);

  MainWindow& window_;
  QDBusConnection bus_;
  bool registered_ = false;
  State state_;  // as of the last Refresh
  State sent_;   // as the last PropertiesChanged left it
  bool send_queued_ = false;
  // The favorite the running session was started on.
  int playing_row_ = -1;
  QString playing_name_;
  QString playing_url_;
};

}  // namespace kestrune
