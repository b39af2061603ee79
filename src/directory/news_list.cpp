/*
 * Grows a list of texts in fixed steps and reads them by index with a range check.
 */
#include "directory/news_list.h"

#include <new>

namespace kestrune {

bool NewsList::Add(std::string text) {
  try {
    if (Count() == capacity_) {
      // Reserving comes first: if it throws at the 21st text, capacity_ still says 20.
      texts_.reserve(static_cast<std::size_t>(capacity_ + kCapacityStep));
      capacity_ += kCapacityStep;
    }
    texts_.push_back(std::move(text));
  } catch (const std::bad_alloc&) {
    return false;  // the list stays as it was
  }
  return true;
}

std::string NewsList::Item(std::int32_t index) const {
  if (index < 0 || index >= Count()) {
    return {};
  }
  return texts_[static_cast<std::size_t>(index)];
}

}  // namespace kestrune
