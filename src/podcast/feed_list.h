#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/feed_record.h"

namespace kestrune {

// Rules of the podcast feed list (AppSettings::Feeds(); AppSettings::AddFeed appends). Entries
// are addressed by position and the same address may occur more than once. The list belongs to
// the UI thread; these run there.

// Removes the feed at `index`; the later feeds move up by one. False when there is none.
bool RemoveFeed(std::vector<FeedRecord>& feeds, std::size_t index);

// Names a feed after the channel title that a reader found. A read works on a copy of the
// address and may end after the list changed, so the title goes to the feed that still has the
// address that was read: the one at `index` when it still has it, otherwise the first feed with
// that address. Returns where it went; none when no feed has the address any more (the feed was
// deleted meanwhile), and then nothing changes.
std::optional<std::size_t> ApplyFeedTitle(std::vector<FeedRecord>& feeds, std::size_t index,
                                          std::string_view address, std::string title);

}  // namespace kestrune
