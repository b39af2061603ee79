/*
 * Keeps an ordered, owning list of stations in step with a map from lower-case address to the
 * first position holding it and the number of holders. Add, Remove and ReplaceUrl change both
 * sides together, through Index and Unindex. Those two read the address from the station itself,
 * so it must be in place when they run. Stations without an address stay out of the map, and any
 * number of them may be added.
 */
#include "model/station_list.h"

#include <algorithm>
#include <new>
#include <utility>

#include "model/station_text.h"
#include "platform/text_convert.h"

namespace kestrune {

const StationRecord* StationList::At(std::uint32_t index) const {
  return index < Count() ? entries_[index].get() : nullptr;
}

StationRecord* StationList::At(std::uint32_t index) {
  return index < Count() ? entries_[index].get() : nullptr;
}

std::optional<std::uint32_t> StationList::FindByUrl(std::string_view url) const {
  return FindHeld(ReduceStationAddress(url));
}

std::optional<std::uint32_t> StationList::FindHeld(std::string_view held) const {
  const auto found = index_.find(ToAsciiLower(held));
  if (found == index_.end()) {
    return std::nullopt;
  }
  return found->second.first;
}

void StationList::Index(std::uint32_t position) {
  const OptionalText& url = entries_[position]->url();
  if (!url) {
    return;
  }
  Holders& holders = index_[ToAsciiLower(*url)];
  // A fresh entry has a count of 0 and a `first` that means nothing yet, so taking the minimum at
  // once would wrongly give position 0.
  holders.first = holders.count == 0 ? position : std::min(holders.first, position);
  ++holders.count;
}

void StationList::Unindex(std::uint32_t position) {
  const OptionalText& url = entries_[position]->url();
  if (!url) {
    return;
  }
  const std::string key = ToAsciiLower(*url);
  const auto found = index_.find(key);
  if (found == index_.end()) {
    return;
  }
  Holders& holders = found->second;
  if (--holders.count == 0) {
    index_.erase(found);
    return;
  }
  if (holders.first == position) {
    // Only a second holder made through ReplaceUrl gets here: look for it.
    for (std::uint32_t i = position + 1; i < Count(); ++i) {
      const OptionalText& other = entries_[i]->url();
      if (other && ToAsciiLower(*other) == key) {
        holders.first = i;
        break;
      }
    }
  }
}

bool StationList::Add(StationFields fields) {
  if (fields.url && FindByUrl(*fields.url)) {
    return false;
  }
  try {
    if (Count() == capacity_) {
      // `capacity_` moves only once reserve has succeeded, for example from 20 to 40 when the 21st
      // station arrives.
      entries_.reserve(capacity_ + kCapacityStep);
      capacity_ += kCapacityStep;
    }
    entries_.push_back(std::make_unique<StationRecord>(std::move(fields)));
  } catch (const std::bad_alloc&) {
    return false;  // push_back and reserve leave the list as it was
  }
  try {
    // Index allocates before it counts the holder, so after a failure dropping the new station is
    // enough to undo the Add.
    Index(Count() - 1);
  } catch (const std::bad_alloc&) {
    entries_.pop_back();
    return false;
  }
  return true;
}

bool StationList::Remove(std::uint32_t index) {
  if (index >= Count()) {
    return false;
  }
  // Must come before the erase: Unindex reads the departing station's address and works with the
  // positions from before the shift.
  Unindex(index);
  entries_.erase(entries_.begin() + index);
  // Every later station moved up one place; so did the first holder of its address.
  for (std::uint32_t i = index; i < Count(); ++i) {
    const OptionalText& url = entries_[i]->url();
    if (!url) {
      continue;
    }
    const auto found = index_.find(ToAsciiLower(*url));
    // After removing 2, a first holder at 5 is met at i = 4 and becomes 4; a second holder from 8,
    // met at i = 7, finds 4 and leaves it.
    if (found != index_.end() && found->second.first == i + 1) {
      found->second.first = i;
    }
  }
  return true;
}

bool StationList::ReplaceUrl(std::uint32_t index, const OptionalText& url) {
  StationRecord* record = At(index);
  if (record == nullptr || !url || url->empty()) {
    return false;
  }
  // The old address must leave the map while the record still holds it.
  Unindex(index);
  const bool replaced = record->ReplaceUrl(url);
  Index(index);
  return replaced;
}

}  // namespace kestrune
