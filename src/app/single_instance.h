#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

namespace kestrune {

// One copy of the program per user. The first copy listens on a local socket named after the
// window class; a later copy that reaches it asks it to come to the front and ends silently.
// UI thread only.
class SingleInstance final : public QObject {
 public:
  // $XDG_RUNTIME_DIR/kestrune-<key> (private to the user), else <temp>/kestrune-<key>-<uid>.
  static QString ServerName(const QString& key);

  explicit SingleInstance(QString server_name);

  // True when a running copy answered; it has been asked to come to the front.
  bool AskRunningCopy();

  // Serves later copies: each one that connects calls `bring_to_front`. A socket left behind by
  // a copy that crashed is replaced. False when the socket cannot be made; the program then
  // runs without the check rather than not at all.
  bool Listen(std::function<void()> bring_to_front);

 private:
  void OnNewConnection();

  const QString server_name_;
  QLocalServer server_;
  std::function<void()> bring_to_front_;
};

}  // namespace kestrune
