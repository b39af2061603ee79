/*
 * Asks for one inhibition at a time: the session's screen saver first, and logind only when the
 * session bus is missing or the screen saver answers with an error. `wanted_` holds what the
 * caller last asked for, and `pending_` that an answer is still on its way. Since the wish can
 * change before the answer comes, both answer handlers store what they were given and then pass it
 * to GiveBack if it is no longer wanted.
 */
#include "app/desktop/dbus_inhibit_backend.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

namespace kestrune {
namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLoginService = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kApplication = QStringLiteral("Kestrune");
const QString kReason = QStringLiteral("Playing a radio station");

}  // namespace

DbusInhibitBackend::~DbusInhibitBackend() {
  wanted_ = false;
  GiveBack();
}

void DbusInhibitBackend::Acquire() {
  wanted_ = true;
  // Nothing new is asked while something is held or on its way. Acquire, Release and Acquire again
  // before the first answer send one Inhibit, and its answer is kept because `wanted_` is true
  // again.
  if (pending_ || cookie_ || login_lock_) {
    return;
  }
  AskScreenSaver();
}

void DbusInhibitBackend::Release() {
  wanted_ = false;
  GiveBack();  // an answer still pending is given back when it arrives
}

void DbusInhibitBackend::AskScreenSaver() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    AskLogin();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("Inhibit"));
  call << kApplication << kReason;
  pending_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);  // owned by this
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          &DbusInhibitBackend::OnScreenSaverAnswer);
}

void DbusInhibitBackend::AskLogin() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    pending_ = false;
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginInterface,
                                                     QStringLiteral("Inhibit"));
  call << QStringLiteral("idle") << kApplication << kReason << QStringLiteral("block");
  pending_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);  // owned by this
  connect(watcher, &QDBusPendingCallWatcher::finished, this, &DbusInhibitBackend::OnLoginAnswer);
}

void DbusInhibitBackend::OnScreenSaverAnswer(QDBusPendingCallWatcher* watcher) {
  watcher->deleteLater();
  QDBusPendingReply<quint32> reply = *watcher;
  if (reply.isError()) {
    // `pending_` stays true across the fallback, so an Acquire in between cannot start a second
    // request; AskLogin or its answer clears it.
    AskLogin();
    return;
  }
  pending_ = false;
  cookie_ = reply.value();
  if (!wanted_) {
    GiveBack();
  }
}

void DbusInhibitBackend::OnLoginAnswer(QDBusPendingCallWatcher* watcher) {
  watcher->deleteLater();
  pending_ = false;
  QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
  if (reply.isError() || !reply.value().isValid()) {
    return;
  }
  // The descriptor in the reply closes with it; the lock lasts as long as our own copy.
  login_lock_.Reset(::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0));
  if (!wanted_) {
    GiveBack();
  }
}

void DbusInhibitBackend::GiveBack() {
  // The cookie names our inhibition to the screen saver. It is dropped without waiting for a
  // reply, so a second GiveBack sends nothing.
  if (cookie_) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("UnInhibit"));
    call << *cookie_;
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    cookie_.reset();
  }
  // Closing the descriptor is what ends the logind lock.
  login_lock_.Reset();
}

}  // namespace kestrune
