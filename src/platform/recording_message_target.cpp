#include "platform/recording_message_target.h"

#include <algorithm>
#include <utility>

namespace kestrune {

void RecordingMessageTarget::Post(Message message) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
  }
  arrived_.notify_all();
}

void RecordingMessageTarget::SetTimer(int id, std::chrono::milliseconds interval) {
  std::lock_guard lock(mutex_);
  timers_[id] = interval;
}

void RecordingMessageTarget::KillTimer(int id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
  ++kills_[id];
}

std::optional<Message> RecordingMessageTarget::Next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_for(lock, timeout, [this] { return !queue_.empty(); })) {
    return std::nullopt;
  }
  Message message = std::move(queue_.front());
  queue_.erase(queue_.begin());
  return message;
}

std::optional<Message> RecordingMessageTarget::WaitFor(MessageId id,
                                                       std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  auto match = queue_.end();
  const bool found = arrived_.wait_for(lock, timeout, [&] {
    match = std::find_if(queue_.begin(), queue_.end(),
                         [id](const Message& message) { return message.id == id; });
    return match != queue_.end();
  });
  if (!found) {
    return std::nullopt;
  }
  Message message = std::move(*match);
  queue_.erase(queue_.begin(), match + 1);
  return message;
}

std::vector<MessageId> RecordingMessageTarget::QueuedIds() const {
  std::lock_guard lock(mutex_);
  std::vector<MessageId> ids;
  ids.reserve(queue_.size());
  for (const Message& message : queue_) {
    ids.push_back(message.id);
  }
  return ids;
}

std::size_t RecordingMessageTarget::QueuedCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::map<int, std::chrono::milliseconds> RecordingMessageTarget::Timers() const {
  std::lock_guard lock(mutex_);
  return timers_;
}

int RecordingMessageTarget::TimerKills(int id) const {
  std::lock_guard lock(mutex_);
  const auto it = kills_.find(id);
  return it == kills_.end() ? 0 : it->second;
}

}  // namespace kestrune
