#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

#include "platform/unique_fd.h"

namespace kestrune {

// One copy of the program per user. The first copy holds an exclusive lock on a file beside a
// local socket named after the window class, and listens on that socket; a later copy finds the
// lock taken, asks the holder through the socket to come to the front and ends silently. The
// lock, not the socket, decides who runs: two copies started in the same instant cannot both
// pass, and a copy never removes a socket unless it holds the lock (so the socket is a leftover
// of a copy that died). The kernel drops the lock when its holder ends, however it ends.
// UI thread only.
class SingleInstance final : public QObject {
 public:
  // $XDG_RUNTIME_DIR/kestrune-<key> (private to the user), else <temp>/kestrune-<key>-<uid>.
  static QString ServerName(const QString& key);
  // The lock file that goes with a socket: "<server name>.lock".
  static QString LockPath(const QString& server_name);

  explicit SingleInstance(QString server_name);

  // Makes this the one running copy: takes the lock, then listens for later copies. False when
  // another copy holds the lock; that copy has been asked to come to the front (one that is still
  // starting does so by itself), and this one should end. When the lock file cannot be used at
  // all (someone else's file in a shared temp folder), whether a copy answers on the socket
  // decides instead, and the program runs rather than not at all.
  bool Claim();

  // Called for each later copy that reaches this one; later copies that came before it was set
  // are answered as soon as it is.
  void OnBringToFront(std::function<void()> bring_to_front);

  bool HoldsLock() const { return lock_.Valid(); }
  bool IsListening() const { return server_.isListening(); }

 private:
  enum class LockResult { kTaken, kHeldElsewhere, kUnusable };

  LockResult TakeLock();
  // True when a running copy answered; it has been asked to come to the front.
  bool AskRunningCopy();
  void OnNewConnection();

  const QString server_name_;
  UniqueFd lock_;
  QLocalServer server_;
  std::function<void()> bring_to_front_;
  int unanswered_ = 0;  // later copies that came before bring_to_front_ was set
};

}  // namespace kestrune
