#include "app/desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <cerrno>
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

QString SingleInstance::LockPath(const QString& server_name) {
  return server_name + QStringLiteral(".lock");
}

SingleInstance::SingleInstance(QString server_name) : server_name_(std::move(server_name)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

SingleInstance::LockResult SingleInstance::TakeLock() {
  const QByteArray path = QFile::encodeName(LockPath(server_name_));
  // The file is never removed: removing it would let a copy lock a new file while another still
  // holds the old one. O_NOFOLLOW and the owner check keep a file that someone else planted in a
  // shared temp folder from being used.
  UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  struct stat info {};
  if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    return LockResult::kUnusable;
  }
  int rc;
  do {
    rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    return errno == EWOULDBLOCK ? LockResult::kHeldElsewhere : LockResult::kUnusable;
  }
  lock_ = std::move(fd);
  return LockResult::kTaken;
}

bool SingleInstance::Claim() {
  switch (TakeLock()) {
    case LockResult::kHeldElsewhere:
      // A copy that holds the lock but does not answer yet is still starting, and will come to
      // the front by itself; either way this copy ends.
      AskRunningCopy();
      return false;
    case LockResult::kUnusable:
      if (AskRunningCopy()) {
        return false;
      }
      // Without the lock nobody can tell a dead copy's socket from a live one's: leave it, and
      // run without serving later copies if it is in the way.
      server_.listen(server_name_);
      return true;
    case LockResult::kTaken:
      break;
  }
  // Holding the lock, any socket still there was left behind by a copy that died. If the socket
  // cannot be made, this copy runs without serving later ones rather than not at all.
  QLocalServer::removeServer(server_name_);
  server_.listen(server_name_);
  return true;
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

void SingleInstance::OnBringToFront(std::function<void()> bring_to_front) {
  bring_to_front_ = std::move(bring_to_front);
  for (; unanswered_ > 0 && bring_to_front_; --unanswered_) {
    bring_to_front_();
  }
}

void SingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromServer();
    if (bring_to_front_) {
      bring_to_front_();
    } else {
      ++unanswered_;
    }
  }
}

}  // namespace kestrune
