#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

// The genres the search screen offers: a fixed number of slots and a read cursor. Filled by the
// refresh worker, then handed to the UI thread, which alone reads it from then on.
class GenreList {
 public:
  explicit GenreList(std::int32_t capacity);

  // Appends a copy while there is a free slot; false when the list is full (or memory ran out).
  bool Add(std::string text);

  std::int32_t Count() const { return static_cast<std::int32_t>(texts_.size()); }
  std::int32_t Capacity() const { return capacity_; }

  void ResetCursor() { cursor_ = 0; }
  // The text at the cursor, advancing it; none once every text was returned.
  std::optional<std::string> Next();

 private:
  std::int32_t capacity_;
  std::int32_t cursor_ = 0;
  std::vector<std::string> texts_;
};

}  // namespace kestrune
