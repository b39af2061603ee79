#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <map>

#include "platform/message_target.h"

namespace kestrune {

// A window's MessageTarget: Post() from any thread queues a custom QEvent on this object, and
// timers fire on the thread this object lives on (the UI thread). The handlers run there too.
// Messages posted after this object is gone are dropped by Qt, but the owner still makes every
// posting thread end first, as MessageTarget requires.
class EventLoopTarget final : public QObject, public MessageTarget {
 public:
  using MessageHandler = std::function<void(Message&)>;
  using TimerHandler = std::function<void(int id)>;

  EventLoopTarget(MessageHandler on_message, TimerHandler on_timer);
  ~EventLoopTarget() override;

  void Post(Message message) override;
  void SetTimer(int id, std::chrono::milliseconds interval) override;
  void KillTimer(int id) override;
  // Whether timer `id` is set; on this object's thread only.
  bool HasTimer(int id) const { return qt_timers_.count(id) != 0; }

  // The event type of posted messages.
  static QEvent::Type MessageEventType();

 protected:
  void customEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void StartTimerHere(int id, std::chrono::milliseconds interval);
  void KillTimerHere(int id);
  // Runs `work` on this object's thread: at once when called there, else queued.
  void OnOwnThread(std::function<void()> work);

  const MessageHandler on_message_;
  const TimerHandler on_timer_;
  // Only touched on this object's thread: window timer id -> Qt timer id, and back.
  std::map<int, int> qt_timers_;
  std::map<int, int> window_timers_;
};

}  // namespace kestrune
