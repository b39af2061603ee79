#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/message_target.h"

namespace kestrune {

// A MessageTarget that keeps what it was sent, for tests and for programs without a window
// (the terminal player). Safe from any thread. Timers are recorded, never fired.
class RecordingMessageTarget : public MessageTarget {
 public:
  void Post(Message message) override;
  void SetTimer(int id, std::chrono::milliseconds interval) override;
  void KillTimer(int id) override;

  // Removes and returns the oldest message, waiting up to `timeout` for one to arrive.
  std::optional<Message> Next(std::chrono::milliseconds timeout);

  // Waits until a message with `id` has been posted (or `timeout` passes) and removes every
  // message up to and including it; returns that message.
  std::optional<Message> WaitFor(MessageId id, std::chrono::milliseconds timeout);

  // The ids of the messages still queued, oldest first.
  std::vector<MessageId> QueuedIds() const;
  std::size_t QueuedCount() const;

  // The interval of each running timer, by id.
  std::map<int, std::chrono::milliseconds> Timers() const;
  int TimerKills(int id) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Message> queue_;                         // guarded by mutex_
  std::map<int, std::chrono::milliseconds> timers_;   // guarded by mutex_
  std::map<int, int> kills_;                          // guarded by mutex_
};

}  // namespace kestrune
