#include "podcast/feed_reader.h"

#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "directory/web_address.h"
#include "podcast/feed_title.h"

namespace kestrune {

std::optional<FeedReadResult> ReadFeed(const DirectoryClient& client,
                                       const FeedReadRequest& request,
                                       const FetchOptions& options) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kFeedAnswerCapacity]());
  if (!buffer) {
    return std::nullopt;
  }
  FeedReadResult result;
  result.index = request.index;
  result.address = request.address;
  const std::optional<WebAddress> address = SplitWebAddress(request.address);
  if (!address || address->host.size() > kFeedAddressPartLimit ||
      address->target.size() > kFeedAddressPartLimit) {
    result.error = http_error::kInvalidUrl;
    return result;
  }
  const HttpResult fetched = FetchWebAddress(
      client, std::span<char>(buffer.get(), kFeedAnswerCapacity), *address, options);
  result.error = fetched.error;
  if (!fetched) {
    return result;
  }
  result.answer_length = fetched.length;
  const std::string_view answer(buffer.get(), fetched.length);
  result.title = ChannelTitleOf(answer);
  return result;
}

FeedReaders::FeedReaders(const DirectoryClient& client, MessageTarget& target, FetchOptions options)
    : client_(client), target_(target), options_(std::move(options)) {}

bool FeedReaders::Start(FeedReadRequest request, std::uint64_t ticket) {
  return readers_.StartReporting(
      [this, ticket, request = std::move(request)](const TrackedThreads::MarkEnded& mark_ended) {
        std::optional<FeedReadResult> result;
        try {
          result = ReadFeed(client_, request, options_);
        } catch (...) {
          // Out of memory on the way: the read is lost, like any failure of it.
        }
        // Ended before it reports, so the receiver of the report can join it at once.
        mark_ended();
        if (result) {
          Message done = MakeMessage(UM_FEED_READ_DONE, 0, 0, std::move(*result));
          done.sender = ticket;
          target_.Post(std::move(done));
        }
      });
}

}  // namespace kestrune
