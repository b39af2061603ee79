#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/feed_record.h"
#include "model/station_list.h"

namespace kestrune {

// Everything the program remembers between runs: the favorites (this StationList), the identity
// the directory issued, the last news text, the podcast feeds and whether a first start's picks
// were taken. One instance lives for the whole run and belongs to the UI thread; workers get
// copies and hand their results back.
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

  // Whether a directory that brings a first start's favorites (its picks) has no more to do: its
  // picks arrived once, or the favorites held stations of the user's own. Until then every start
  // with no favorites asks for the picks again; from then on an empty list stays empty, as the
  // user left it.
  bool FirstPicksTaken() const { return first_picks_taken_; }
  void MarkFirstPicksTaken() { first_picks_taken_ = true; }

 private:
  OptionalText identity_;
  OptionalText last_news_;
  std::vector<FeedRecord> feeds_;
  bool first_picks_taken_ = false;
};

}  // namespace kestrune
