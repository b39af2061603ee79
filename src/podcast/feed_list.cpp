#include "podcast/feed_list.h"

#include <utility>

namespace kestrune {

bool RemoveFeed(std::vector<FeedRecord>& feeds, std::size_t index) {
  if (index >= feeds.size()) {
    return false;
  }
  feeds.erase(feeds.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

std::optional<std::size_t> ApplyFeedTitle(std::vector<FeedRecord>& feeds, std::size_t index,
                                          std::string_view address, std::string title) {
  std::optional<std::size_t> target;
  if (index < feeds.size() && feeds[index].address == address) {
    target = index;
  } else {
    for (std::size_t i = 0; i < feeds.size(); ++i) {
      if (feeds[i].address == address) {
        target = i;
        break;
      }
    }
  }
  if (target) {
    feeds[*target].name = std::move(title);
  }
  return target;
}

}  // namespace kestrune
