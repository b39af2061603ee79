#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

namespace kestrune {

using MessageId = std::uint32_t;

// Private messages that worker threads post to the window that started them.
inline constexpr MessageId UM_STREAM_ENDED = 1024;
inline constexpr MessageId UM_PLAYER_PROGRESS = 1025;
inline constexpr MessageId UM_STREAM_METADATA = 1026;
inline constexpr MessageId UM_STREAM_HEADER = 1027;
// The refresh worker has answered lookups waiting (RefreshWorker::TakeAnswered); one message
// stands for all that arrive before they are taken.
inline constexpr MessageId UM_REFRESH_ANSWERED = 1028;
inline constexpr MessageId UM_REFRESH_DONE = 1029;
// Posted by the feed reader to its own screen only, so it may share its number with
// UM_STREAM_ENDED.
inline constexpr MessageId UM_FEED_READ_DONE = 1024;

// Base of whatever object travels with a message. The message owns it; the receiver takes it.
class MessagePayload {
 public:
  virtual ~MessagePayload() = default;
};

template <typename T>
class ValuePayload final : public MessagePayload {
 public:
  explicit ValuePayload(T value) : value(std::move(value)) {}
  T value;
};

struct Message {
  MessageId id = 0;
  std::int64_t wparam = 0;
  std::int64_t lparam = 0;
  std::unique_ptr<MessagePayload> payload;
  // Which run of a worker posted it, for receivers that must tell a late message of an ended
  // run from one of the current run (0 when nobody stamped it).
  std::uint64_t sender = 0;

  // The payload as a T, or null when there is none or it carries another type.
  template <typename T>
  T* PayloadAs() const {
    auto* holder = dynamic_cast<ValuePayload<T>*>(payload.get());
    return holder != nullptr ? &holder->value : nullptr;
  }
};

template <typename T>
Message MakeMessage(MessageId id, std::int64_t wparam, std::int64_t lparam, T value) {
  return Message{id, wparam, lparam, std::make_unique<ValuePayload<T>>(std::move(value))};
}

// Where worker threads report to: a window in the program, a recorder in tests. Every member is
// safe to call from any thread. The target must outlive every thread that posts to it.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;

  // Queues the message for the target's own thread; never blocks on the receiver.
  virtual void Post(Message message) = 0;

  // Starts (or restarts) timer `id`, which fires on the target's thread every `interval`.
  virtual void SetTimer(int id, std::chrono::milliseconds interval) = 0;
  virtual void KillTimer(int id) = 0;
};

}  // namespace kestrune
