#include "app/single_instance.h"

#include <unistd.h>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <utility>

namespace kestrune {
namespace {

// Long enough for a busy first copy to accept; a copy that hangs is not waited for longer.
constexpr int kConnectTimeoutMs = 2000;

}  // namespace

QString SingleInstance::ServerName(const QString& key) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) {
    return QDir(runtime).filePath(QStringLiteral("kestrune-") + key);
  }
  return QDir(QDir::tempPath())
      .filePath(QStringLiteral("kestrune-%1-%2").arg(key).arg(static_cast<qulonglong>(getuid())));
}

SingleInstance::SingleInstance(QString server_name) : server_name_(std::move(server_name)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

bool SingleInstance::AskRunningCopy() {
  QLocalSocket socket;
  socket.connectToServer(server_name_);
  if (!socket.waitForConnected(kConnectTimeoutMs)) {
    return false;
  }
  // Connecting is the request; the byte makes sure it is read before we go.
  socket.write("1", 1);
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::Listen(std::function<void()> bring_to_front) {
  bring_to_front_ = std::move(bring_to_front);
  if (server_.listen(server_name_)) {
    return true;
  }
  // Nobody answered AskRunningCopy, so the socket is a leftover of a copy that died.
  QLocalServer::removeServer(server_name_);
  return server_.listen(server_name_);
}

void SingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromServer();
    if (bring_to_front_) {
      bring_to_front_();
    }
  }
}

}  // namespace kestrune
