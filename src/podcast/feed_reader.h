#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "directory/directory_client.h"
#include "directory/url_fetch.h"
#include "platform/message_target.h"
#include "platform/tracked_threads.h"

namespace kestrune {

// One read's answer buffer; an answer that fills it is cut where the reading stops.
inline constexpr std::size_t kFeedAnswerCapacity = 2097152;
// The longest host name and the longest path (with its query) a feed address may have.
inline constexpr std::size_t kFeedAddressPartLimit = 255;

// What a reader is given: its own copy, so it never touches the feed list.
struct FeedReadRequest {
  std::size_t index = 0;  // where the feed was when the read began
  std::string address;
};

// What a reader found, posted with UM_FEED_READ_DONE for the UI thread to apply.
struct FeedReadResult {
  std::size_t index = 0;
  std::string address;
  // 0, or the error of the step that failed: http_error::kInvalidUrl when the address does not
  // split, else the request's.
  int error = http_error::kOk;
  std::size_t answer_length = 0;
  // The channel title (possibly empty) when the answer was a well-formed XML document; none
  // after any failure, and then the feed keeps its name.
  std::optional<std::string> title;
};

// Reads one feed on the calling thread: splits the address (http or https, its own port),
// fetches it into a buffer of kFeedAnswerCapacity bytes and takes the channel title. None when
// the buffer could not be had.
std::optional<FeedReadResult> ReadFeed(const DirectoryClient& client,
                                       const FeedReadRequest& request,
                                       const FetchOptions& options = {});

// The feed readers of the program. Each read runs on a thread of its own and posts
// UM_FEED_READ_DONE (payload FeedReadResult, `sender` = the ticket it was started with) to the
// target as its last act, whatever the outcome, except when its buffer could not be had. Nobody
// waits for a read, but every thread is tracked: ended ones are joined on the next Start() or
// Reap(), and the destructor joins the rest, bounded by the client's time-outs (about a second
// once the client is cancelled, which the program does at shutdown first).
//
// Start() and Reap() belong to the UI thread. The client and the target must outlive this object.
class FeedReaders {
 public:
  FeedReaders(const DirectoryClient& client, MessageTarget& target, FetchOptions options = {});

  FeedReaders(const FeedReaders&) = delete;
  FeedReaders& operator=(const FeedReaders&) = delete;

  // False when no thread could be made; nothing is posted then.
  bool Start(FeedReadRequest request, std::uint64_t ticket);

  // Joins the readers that have ended (or are about to: they only post and return).
  void Reap() { readers_.Reap(); }

  // Readers started and not yet joined.
  std::size_t Tracked() const { return readers_.Tracked(); }

 private:
  const DirectoryClient& client_;
  MessageTarget& target_;
  const FetchOptions options_;
  TrackedThreads readers_;  // last: joined before the rest goes
};

}  // namespace kestrune
