#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

#include "app/kit/event_loop_target.h"
#include "directory/identity_store.h"
#include "platform/worker_thread.h"

namespace kestrune {

// Asks for the application identity on a thread of its own, for a screen that must not wait for
// the directory (About). One request at a time: a screen that opens while one is under way just
// listens for its answer. The answer comes on the UI thread through Arrived; a screen that closed
// meanwhile is no longer connected and misses nothing it needs.
//
// UI thread only. `identity` must outlive this object; the destructor joins the thread, which is
// quick once the directory client has been cancelled.
class IdentityRequest final : public QObject {
  Q_OBJECT

 public:
  explicit IdentityRequest(IdentityStore& identity);
  // Asks through `ask` instead (the directory's whole About line); it runs on the thread and
  // must stay callable for this object's life.
  explicit IdentityRequest(std::function<std::string()> ask);
  ~IdentityRequest() override;

  // Starts asking unless a request is under way. False when no thread could be made.
  bool Start();
  bool Running() const { return thread_.Started(); }

 Q_SIGNALS:
  // The identity the store gave: empty when the directory could not be asked or gave none.
  void Arrived(const QString& identity);

 private:
  void OnMessage(Message& message);

  const std::function<std::string()> ask_;
  EventLoopTarget target_;
  WorkerThread thread_;  // last: joined before the target goes
};

}  // namespace kestrune
