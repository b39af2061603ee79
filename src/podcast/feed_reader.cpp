#include "podcast/feed_reader.h"

#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <system_error>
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

FeedReaders::~FeedReaders() {
  std::list<Job> jobs;
  {
    std::lock_guard lock(mutex_);
    jobs.swap(jobs_);
  }
  for (Job& job : jobs) {
    job.thread.join();
  }
}

bool FeedReaders::Start(FeedReadRequest request, std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  Job& job = jobs_.emplace_back();
  try {
    job.thread = std::thread([this, &job, ticket, request = std::move(request)] {
      std::optional<FeedReadResult> result;
      try {
        result = ReadFeed(client_, request, options_);
      } catch (...) {
        // Out of memory on the way: the read is lost, like any failure of it.
      }
      {
        std::lock_guard done_lock(mutex_);
        job.done = true;
      }
      if (result) {
        Message done = MakeMessage(UM_FEED_READ_DONE, 0, 0, std::move(*result));
        done.sender = ticket;
        target_.Post(std::move(done));
      }
    });
  } catch (const std::system_error&) {
    jobs_.pop_back();
    return false;
  }
  return true;
}

void FeedReaders::Reap() {
  std::lock_guard lock(mutex_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->done) {
      it->thread.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t FeedReaders::Tracked() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

}  // namespace kestrune
