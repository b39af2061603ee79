#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/feed_record.h"
#include "model/station_list.h"

namespace kestrune {

// Everything the program remembers between runs: the favorites (this StationList), the identity
// the directory issued, the last news text and the podcast feeds. One instance lives for the whole
// run and belongs to the UI thread; workers get copies and hand their results back.
class AppSettings : public StationList {
 public:
  const OptionalText& Identity() const { return identity_; }
  // An absent or empty text leaves the identity absent.
  void SetIdentity(const OptionalText& identity);

  const OptionalText& LastNews() const { return last_news_; }
  // Any present text is kept, empty included.
  void SetLastNews(OptionalText news) { last_news_ = std::move(news); }

  // Nothing happens without an address; without a name the address is the name too. No
  // duplicate test.
  void AddFeed(const OptionalText& name, const OptionalText& address);
  const std::vector<FeedRecord>& Feeds() const { return feeds_; }
  std::vector<FeedRecord>& Feeds() { return feeds_; }

  void ClearFavorites() { Clear(); }

 private:
  OptionalText identity_;
  OptionalText last_news_;
  std::vector<FeedRecord> feeds_;
};

}  // namespace kestrune
