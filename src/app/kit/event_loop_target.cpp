/*
 * Delivers messages and timer ticks to two handlers through Qt's event loop. Post wraps a message
 * in a custom event, which customEvent unwraps on the object's thread. Timer calls from other
 * threads are queued to that thread, so the two id maps need no lock. The maps mirror each other:
 * one finds the Qt timer to kill, the other turns a fired Qt id back into the caller's.
 */
#include "app/kit/event_loop_target.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

#include <memory>
#include <utility>

namespace kestrune {
namespace {

class MessageEvent final : public QEvent {
 public:
  explicit MessageEvent(Message message)
      : QEvent(EventLoopTarget::MessageEventType()), message(std::move(message)) {}
  Message message;
};

}  // namespace

EventLoopTarget::EventLoopTarget(MessageHandler on_message, TimerHandler on_timer)
    : on_message_(std::move(on_message)), on_timer_(std::move(on_timer)) {}

EventLoopTarget::~EventLoopTarget() {
  for (const auto& [window_id, qt_id] : qt_timers_) {
    killTimer(qt_id);
  }
}

QEvent::Type EventLoopTarget::MessageEventType() {
  // Registered once per process; a new type on each call would never match in customEvent.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void EventLoopTarget::Post(Message message) {
  auto event = std::make_unique<MessageEvent>(std::move(message));
  QCoreApplication::postEvent(this, event.release());  // the queue owns it from here
}

void EventLoopTarget::SetTimer(int id, std::chrono::milliseconds interval) {
  OnOwnThread([this, id, interval] { StartTimerHere(id, interval); });
}

void EventLoopTarget::KillTimer(int id) {
  OnOwnThread([this, id] { KillTimerHere(id); });
}

void EventLoopTarget::OnOwnThread(std::function<void()> work) {
  if (QThread::currentThread() == thread()) {
    work();
  } else {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
  }
}

void EventLoopTarget::StartTimerHere(int id, std::chrono::milliseconds interval) {
  KillTimerHere(id);  // setting a running timer again restarts it with the new interval
  const int qt_id = startTimer(interval);
  // startTimer gives 0 on failure; neither map then gets an entry, so HasTimer stays false.
  if (qt_id != 0) {
    qt_timers_[id] = qt_id;
    window_timers_[qt_id] = id;
  }
}

void EventLoopTarget::KillTimerHere(int id) {
  const auto found = qt_timers_.find(id);
  if (found == qt_timers_.end()) {
    return;
  }
  killTimer(found->second);
  // This goes before the erase below, which invalidates `found`.
  window_timers_.erase(found->second);
  qt_timers_.erase(found);
}

void EventLoopTarget::customEvent(QEvent* event) {
  if (event->type() == MessageEventType()) {
    on_message_(static_cast<MessageEvent*>(event)->message);
  }
}

void EventLoopTarget::timerEvent(QTimerEvent* event) {
  const auto found = window_timers_.find(event->timerId());
  if (found != window_timers_.end()) {
    // The id is passed by value, so the handler may kill or restart this same timer.
    on_timer_(found->second);
  }
}

}  // namespace kestrune
