/*
 * Passes D-Bus calls for the player interface on to the MprisService and keeps no playback state
 * itself. Status and metadata come from the service's last snapshot, while position and volume are
 * asked of the player at the time of the read. Playback commands are queued by the service, so
 * such a call returns before playback has changed.
 */
#include "app/desktop/mpris_player_adaptor.h"

#include "app/desktop/mpris_service.h"

namespace kestrune {

// As a child of the service the adaptor is found when the service's object is registered with
// ExportAdaptors.
MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService& service)
    : QDBusAbstractAdaptor(&service), service_(service) {}

QString MprisPlayerAdaptor::PlaybackStatus() const {
  return service_.PlaybackStatus();
}

QVariantMap MprisPlayerAdaptor::Metadata() const {
  return service_.Metadata();
}

qlonglong MprisPlayerAdaptor::Position() const {
  return service_.Position();
}

double MprisPlayerAdaptor::Volume() const {
  return service_.Volume();
}

void MprisPlayerAdaptor::SetVolume(double level) {
  service_.SetVolume(level);
}

bool MprisPlayerAdaptor::CanGoNext() const {
  return service_.CanGoNext();
}

bool MprisPlayerAdaptor::CanGoPrevious() const {
  return service_.CanGoPrevious();
}

bool MprisPlayerAdaptor::CanPlay() const {
  return service_.CanPlay();
}

void MprisPlayerAdaptor::Play() {
  service_.Play();
}

void MprisPlayerAdaptor::Pause() {
  service_.Pause();
}

void MprisPlayerAdaptor::PlayPause() {
  service_.PlayPause();
}

void MprisPlayerAdaptor::Stop() {
  service_.Stop();
}

void MprisPlayerAdaptor::Next() {
  service_.Next();
}

void MprisPlayerAdaptor::Previous() {
  service_.Previous();
}

void MprisPlayerAdaptor::Seek(qlonglong) {
  // A live stream plays where the station is.
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath&, qlonglong) {
  // As Seek.
}

void MprisPlayerAdaptor::OpenUri(const QString& uri) {
  service_.OpenUri(uri);
}

}  // namespace kestrune
