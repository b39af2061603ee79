#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

namespace kestrune {

// Every private message of the program, in one list so that no two share a number: a receiver
// that hears from several workers (a screen with a player and a check thread) tells them apart
// by the id alone. A new message gets its id here.
enum MessageId : std::uint32_t {
  // Posted by a stream session to its notify target; the player's messages.
  UM_STREAM_ENDED = 1024,
  UM_PLAYER_PROGRESS,
  UM_STREAM_METADATA,
  UM_STREAM_HEADER,
  // The refresh worker has answered lookups waiting (RefreshWorker::TakeAnswered); one message
  // stands for all that arrive before they are taken.
  UM_REFRESH_ANSWERED,
  UM_REFRESH_DONE,
  // Posted by a feed reader to the target its readers were made with (in the program, the
  // feed-read service, which outlives the screens that start reads).
  UM_FEED_READ_DONE,
  // Posted by the identity request's thread to the request itself.
  UM_IDENTITY_DONE,
  // Posted by the add-station screen's check thread to that screen, once a playlist was read.
  UM_PLAYLIST_READ,
  // Posted by the terminal player's signal thread to its own loop.
  UM_QUIT_REQUESTED,
  // Posted by a stream session once it knows the format of the station's audio: wParam is the
  // AudioCodec.
  UM_STREAM_FORMAT,
};

// Every id above; a duplicate among them stops the build.
inline constexpr MessageId kAllMessageIds[] = {
    UM_STREAM_ENDED,     UM_PLAYER_PROGRESS, UM_STREAM_METADATA, UM_STREAM_HEADER,
    UM_REFRESH_ANSWERED, UM_REFRESH_DONE,    UM_FEED_READ_DONE,  UM_IDENTITY_DONE,
    UM_PLAYLIST_READ,    UM_QUIT_REQUESTED,  UM_STREAM_FORMAT,
};

constexpr bool MessageIdsAreDistinct() {
  for (std::size_t i = 0; i < std::size(kAllMessageIds); ++i) {
    for (std::size_t j = i + 1; j < std::size(kAllMessageIds); ++j) {
      if (kAllMessageIds[i] == kAllMessageIds[j]) {
        return false;
      }
    }
  }
  return true;
}
static_assert(MessageIdsAreDistinct(), "two messages share an id");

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
  MessageId id{};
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
