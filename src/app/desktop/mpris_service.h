#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace kestrune {

class PlayerController;

// The player as the desktop's media keys and sound menu see it: MPRIS 2 under the bus name
// org.mpris.MediaPlayer2.kestrune (org.mpris.MediaPlayer2.kestrune.instance<pid> when another
// copy holds that), object /org/mpris/MediaPlayer2, with the root interface (MprisRootAdaptor)
// and the player interface (MprisPlayerAdaptor). A radio cannot pause or seek, so Pause stops,
// the position is the time the station has played, and each favorite is one "track".
//
// It drives and observes the player controller only, never a widget: the controller's changes
// become one PropertiesChanged per turn of the event loop, and commands from the bus run on the
// next turn of whatever loop runs then, also that of an open box or screen.
//
// Without a connected bus, or when no name can be had, it registers nothing and says nothing.
// UI thread only; the controller outlives it.
class MprisService final : public QObject {
 public:
  // What the desktop may ask of the program beside its player.
  struct Program {
    std::function<void()> raise;  // bring the window to the front
    std::function<void()> quit;   // close as "Close" does
  };

  MprisService(PlayerController& player, Program program,
               QDBusConnection bus = QDBusConnection::sessionBus());
  ~MprisService() override;

  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // True while the name and the object are on the bus.
  bool registered() const { return registered_; }
  // The bus name taken; empty when none.
  const QString& bus_name() const { return bus_name_; }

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
  void OpenUri(const QString& uri);
  QString PlaybackStatus() const;
  QVariantMap Metadata() const;
  qlonglong Position() const;
  double Volume() const;
  void SetVolume(double level);
  bool CanGoNext() const { return state_.can_go_next; }
  bool CanGoPrevious() const { return state_.can_go_previous; }
  bool CanPlay() const { return state_.playing || state_.station_row >= 0; }

 private:
  // What the desktop is shown; compared field by field to tell what changed.
  struct State {
    bool playing = false;
    bool can_go_next = false;
    bool can_go_previous = false;
    int station_row = -1;  // the favorite playing, else the selected one; -1 for none
    QString station_name;
    QString station_url;  // with its scheme
    QString title;
    double volume = 1.0;
  };

  // Reads the controller again, and queues a signal for what changed.
  void Refresh();
  // Sends what changed since the last signal, once per turn of the event loop.
  void SendChanges();
  // Replies go out at once; the command runs on the next turn of the event loop.
  void Later(std::function<void()> command);
  bool Register(const QString& name);

  PlayerController& player_;
  const Program program_;
  QDBusConnection bus_;
  bool registered_ = false;
  QString bus_name_;
  State state_;  // as of the last Refresh
  State sent_;   // as the last PropertiesChanged left it
  bool send_queued_ = false;
};

}  // namespace kestrune
