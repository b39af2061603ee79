/*
 * Keeps genre texts in a vector whose size never passes a fixed limit, and hands them out one by
 * one through a cursor.
 */
#include "directory/genre_list.h"

#include <algorithm>
#include <new>

namespace kestrune {

// A negative capacity becomes 0, so every Add is refused.
GenreList::GenreList(std::int32_t capacity) : capacity_(std::max<std::int32_t>(capacity, 0)) {}

bool GenreList::Add(std::string text) {
  if (Count() >= capacity_) {
    return false;
  }
  try {
    texts_.push_back(std::move(text));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::optional<std::string> GenreList::Next() {
  if (cursor_ >= Count()) {
    return std::nullopt;
  }
  return texts_[static_cast<std::size_t>(cursor_++)];
}

}  // namespace kestrune
