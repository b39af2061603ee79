/*
 * Puts the player on the session's media controls. Signals from the PlayerController make Refresh
 * take a snapshot into `state_`, from which status and metadata are answered; a queued SendChanges
 * then compares it with `sent_`, the state last announced, and sends the differences as one
 * signal. In the other direction, playback commands from the bus go through Later and reach the
 * player from the event loop, not inside the D-Bus call.
 */
#include "app/desktop/mpris_service.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMetaObject>

#include <utility>

#include "app/desktop/mpris_player_adaptor.h"
#include "app/desktop/mpris_root_adaptor.h"
#include "app/player/player_controller.h"

namespace kestrune {
namespace {

const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.kestrune");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// What MPRIS names "no current track".
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// Track ids must not lie below /org/mpris; each favorite is one track, and an address played
// from outside the favorites another.
const QString kTrackPrefix = QStringLiteral("/org/kestrune/Kestrune/favorite/");
const QString kAddressTrack = QStringLiteral("/org/kestrune/Kestrune/address");

}  // namespace

MprisService::MprisService(PlayerController& player, Program program, QDBusConnection bus)
    : player_(player), program_(std::move(program)), bus_(std::move(bus)) {
  connect(&player_, &PlayerController::StateChanged, this, &MprisService::Refresh);
  connect(&player_, &PlayerController::SongLineChanged, this, &MprisService::Refresh);
  // This first snapshot queues no signal, as `registered_` is still false. Copying it to `sent_`
  // makes it the base that later changes are compared with.
  Refresh();
  sent_ = state_;

  if (!bus_.isConnected()) {
    return;
  }
  new MprisRootAdaptor(*this);    // owned by this
  new MprisPlayerAdaptor(*this);  // owned by this
  // The object first, so that whoever sees the name appear finds it.
  if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
    return;
  }
  // When the plain name is refused, as when another instance owns it, the process id makes a
  // second one: 4242 gives org.mpris.MediaPlayer2.kestrune.instance4242. If that fails too, the
  // object is withdrawn and `registered_` stays false, so no signals are sent.
  if (!Register(kBusName) && !Register(kBusName + QStringLiteral(".instance") +
                                       QString::number(QCoreApplication::applicationPid()))) {
    bus_.unregisterObject(kObjectPath);
  }
}

MprisService::~MprisService() {
  if (registered_) {
    bus_.unregisterService(bus_name_);
    bus_.unregisterObject(kObjectPath);
  }
}

bool MprisService::Register(const QString& name) {
  if (!bus_.registerService(name)) {
    return false;
  }
  bus_name_ = name;
  registered_ = true;
  return true;
}

void MprisService::Raise() {
  if (program_.raise) {
    program_.raise();
  }
}

void MprisService::Quit() {
  Later([this] {
    if (program_.quit) {
      program_.quit();
    }
  });
}

void MprisService::Play() {
  // CanPlay is asked when the command runs, not when it arrives, since commands queued before it
  // may have changed the answer.
  Later([this] {
    if (CanPlay()) {
      player_.Play();
    }
  });
}

void MprisService::Pause() {
  Stop();  // a live stream cannot wait where it was
}

void MprisService::PlayPause() {
  Later([this] {
    // Deciding inside the queued command lets two quick presses toggle twice, the second seeing
    // what the first did.
    if (player_.Playing()) {
      player_.Stop();
    } else if (CanPlay()) {
      player_.Play();
    }
  });
}

void MprisService::Stop() {
  Later([this] { player_.Stop(); });
}

void MprisService::Next() {
  Later([this] { player_.Step(1); });
}

void MprisService::Previous() {
  Later([this] { player_.Step(-1); });
}

// The address is copied into the command, because the caller's string may be gone by the time it
// runs.
void MprisService::OpenUri(const QString& uri) {
  Later([this, address = uri.toStdString()] { player_.PlayAddress(address); });
}

QString MprisService::PlaybackStatus() const {
  // "Playing" from the press on, also while the stream connects and buffers.
  return state_.playing ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MprisService::Metadata() const {
  QVariantMap metadata;
  if (state_.station_url.isEmpty()) {
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(kNoTrack)));
    return metadata;
  }
  // Row 3 gives /org/kestrune/Kestrune/favorite/3; a negative row means the address is not among
  // the favorites.
  const QString track =
      state_.station_row >= 0 ? kTrackPrefix + QString::number(state_.station_row) : kAddressTrack;
  metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track)));
  metadata.insert(QStringLiteral("xesam:artist"), QStringList{state_.station_name});
  metadata.insert(QStringLiteral("xesam:url"), state_.station_url);
  metadata.insert(QStringLiteral("xesam:title"), state_.title);
  return metadata;
}

// Read from the player each time, since the snapshot holds no position and SendChanges never
// announces one.
qlonglong MprisService::Position() const {
  return static_cast<qlonglong>(player_.Position().count());
}

double MprisService::Volume() const {
  return player_.Volume();
}

void MprisService::SetVolume(double level) {
  player_.SetVolume(level);
}

void MprisService::Refresh() {
  // Starting from a fresh State clears the station fields when there is no current station.
  State now;
  now.playing = player_.Playing();
  now.can_go_next = player_.CanGoNext();
  now.can_go_previous = player_.CanGoPrevious();
  if (const std::optional<PlayerController::Station> station = player_.CurrentStation()) {
    now.station_row = station->row;
    now.station_name = QString::fromStdString(station->name);
    now.station_url = QString::fromStdString(station->url);
  }
  now.title = QString::fromStdString(player_.Title());
  now.volume = player_.Volume();
  state_ = std::move(now);

  // At most one send is queued, so several changes before the event loop runs go out as one
  // signal, and a change that is undone by then goes out not at all.
  if (registered_ && !send_queued_) {
    send_queued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { SendChanges(); }, Qt::QueuedConnection);
  }
}

void MprisService::SendChanges() {
  // Cleared first, so that a Refresh after this point can queue the next send.
  send_queued_ = false;
  QVariantMap changed;
  if (state_.playing != sent_.playing) {
    changed.insert(QStringLiteral("PlaybackStatus"), PlaybackStatus());
  }
  if (state_.station_row != sent_.station_row || state_.station_name != sent_.station_name ||
      state_.station_url != sent_.station_url || state_.title != sent_.title) {
    changed.insert(QStringLiteral("Metadata"), Metadata());
  }
  if (state_.can_go_next != sent_.can_go_next) {
    changed.insert(QStringLiteral("CanGoNext"), CanGoNext());
  }
  if (state_.can_go_previous != sent_.can_go_previous) {
    changed.insert(QStringLiteral("CanGoPrevious"), CanGoPrevious());
  }
  // Works out from the last sent state what CanPlay would have said then; the two must follow the
  // same rule, or changes would be missed or announced wrongly.
  const bool could_play = sent_.playing || sent_.station_row >= 0;
  if (CanPlay() != could_play) {
    changed.insert(QStringLiteral("CanPlay"), CanPlay());
    changed.insert(QStringLiteral("CanPause"), CanPlay());
  }
  if (state_.volume != sent_.volume) {
    changed.insert(QStringLiteral("Volume"), state_.volume);
  }
  sent_ = state_;
  if (changed.isEmpty()) {
    return;
  }
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface,
                                                   QStringLiteral("PropertiesChanged"));
  // The arguments are the interface, the new values and the names of properties changed without a
  // value, of which there are none.
  signal << kPlayerInterface << changed << QStringList();
  bus_.send(signal);
}

void MprisService::Later(std::function<void()> command) {
  // Queued invocations also run inside the loop of an open box or screen, so a media key acts
  // whatever is open; the controller is in a settled state whenever such a loop runs.
  QMetaObject::invokeMethod(this, std::move(command), Qt::QueuedConnection);
}

}  // namespace kestrune
