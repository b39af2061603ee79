#pragma once

#include <QObject>

#include <optional>

#include "app/player/sleep_inhibitor.h"
#include "platform/unique_fd.h"

class QDBusPendingCallWatcher;

namespace kestrune {

// Keeps the desktop awake through D-Bus: the session's org.freedesktop.ScreenSaver Inhibit
// (honoured by GNOME, KDE, Xfce and others for idle blanking and idle suspend), else an "idle"
// inhibitor lock of systemd-logind. Where neither answers, nothing happens. Calls are
// asynchronous, so a slow bus never stalls the window; a release that comes before the answer
// gives the inhibition back as soon as it arrives. UI thread only.
class DbusInhibitBackend final : public QObject, public InhibitBackend {
 public:
  DbusInhibitBackend() = default;
  ~DbusInhibitBackend() override;

  void Acquire() override;
  void Release() override;

 private:
  void AskScreenSaver();
  void AskLogin();
  void OnScreenSaverAnswer(QDBusPendingCallWatcher* watcher);
  void OnLoginAnswer(QDBusPendingCallWatcher* watcher);
  void GiveBack();

  bool wanted_ = false;
  bool pending_ = false;
  std::optional<quint32> cookie_;  // held from the screen saver
  UniqueFd login_lock_;            // held from logind while open
};

}  // namespace kestrune
