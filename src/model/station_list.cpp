#include "model/station_list.h"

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
  const std::string reduced = ReduceStationAddress(url);
  for (std::uint32_t i = 0; i < Count(); ++i) {
    const OptionalText& held = entries_[i]->url();
    if (held && EqualsIgnoreAsciiCase(*held, reduced)) {
      return i;
    }
  }
  return std::nullopt;
}

bool StationList::Add(StationFields fields) {
  if (fields.url && FindByUrl(*fields.url)) {
    return false;
  }
  try {
    if (Count() == capacity_) {
      entries_.reserve(capacity_ + kCapacityStep);
      capacity_ += kCapacityStep;
    }
    entries_.push_back(std::make_unique<StationRecord>(std::move(fields)));
  } catch (const std::bad_alloc&) {
    return false;  // push_back and reserve leave the list as it was
  }
  return true;
}

bool StationList::Remove(std::uint32_t index) {
  if (index >= Count()) {
    return false;
  }
  entries_.erase(entries_.begin() + index);
  return true;
}

}  // namespace kestrune
