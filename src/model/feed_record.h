#pragma once

#include <string>

namespace kestrune {

// One podcast feed: the name the list shows and the feed's address as the user typed it.
struct FeedRecord {
  std::string name;
  std::string address;

  friend bool operator==(const FeedRecord&, const FeedRecord&) = default;
};

}  // namespace kestrune
