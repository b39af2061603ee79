/*
 * Starts feed readers under numbered tickets, stores the channel title each brings back and
 * signals its end.
 */
#include "app/services/feed_read_service.h"

#include <utility>

#include "podcast/feed_list.h"

namespace kestrune {

FeedReadService::FeedReadService(AppSettings& settings, const DirectoryClient& client)
    : settings_(settings),
      target_([this](Message& message) { OnMessage(message); }, [](int) {}),
      readers_(client, target_) {}

FeedReadService::~FeedReadService() = default;

std::uint64_t FeedReadService::Start(std::size_t index) {
  const std::vector<FeedRecord>& feeds = settings_.Feeds();
  if (index >= feeds.size()) {
    return 0;
  }
  // Counted up before use, so the first ticket is 1 and 0 is left to mean failure.
  const std::uint64_t ticket = ++last_ticket_;
  return readers_.Start(FeedReadRequest{index, feeds[index].address}, ticket) ? ticket : 0;
}

void FeedReadService::OnMessage(Message& message) {
  if (message.id != UM_FEED_READ_DONE) {
    return;
  }
  readers_.Reap();
  if (FeedReadResult* result = message.PayloadAs<FeedReadResult>(); result && result->title) {
    ApplyFeedTitle(settings_.Feeds(), result->index, result->address, std::move(*result->title));
  }
  // Sent for a failed read too, so that a waiting screen is not left waiting.
  Q_EMIT ReadDone(message.sender);
}

}  // namespace kestrune
