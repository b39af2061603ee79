#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/station_record.h"

namespace kestrune {

// The ordered, owning list of stations used for the favorites and every result list. Add refuses
// a second copy of an address (compared ignoring letter case, after dropping "http://"), so a
// list filled through Add holds each address once. An index of the held addresses (in lower case)
// makes that test and FindByUrl take constant time, so filling a list is linear; a held
// station's address therefore changes only through ReplaceUrl here. No locking: the owner
// decides who may touch it (the favorites belong to the UI thread).
class StationList {
 public:
  static constexpr std::uint32_t kCapacityStep = 20;

  StationList() { entries_.reserve(kCapacityStep); }
  virtual ~StationList() = default;

  StationList(const StationList&) = delete;
  StationList& operator=(const StationList&) = delete;

  std::uint32_t Count() const { return static_cast<std::uint32_t>(entries_.size()); }
  // Slots allocated: 20 at first, grown in steps of 20, never shrunk.
  std::uint32_t Capacity() const { return capacity_; }

  // The station at `index`, or null when `index` is not below Count(). Owned by the list.
  const StationRecord* At(std::uint32_t index) const;
  StationRecord* At(std::uint32_t index);

  // Appends a new station built from `fields`. False, with the list unchanged, for a duplicate
  // address or when memory runs out.
  bool Add(StationFields fields);

  // False when `index` is not below Count(); otherwise the later stations move up one place.
  bool Remove(std::uint32_t index);

  // Destroys every station; the capacity stays.
  void Clear() {
    entries_.clear();
    index_.clear();
  }

  // The index of the station whose address equals `url` as Add compares it, if any.
  std::optional<std::uint32_t> FindByUrl(std::string_view url) const;

  // The first station holding `held` (an address as a record keeps it, "http://" already
  // dropped), compared ignoring letter case, if any. Constant time.
  std::optional<std::uint32_t> FindHeld(std::string_view held) const;

  // StationRecord::ReplaceUrl for the station at `index`, keeping the index of addresses. False
  // when `index` is not below Count() or the address stayed.
  bool ReplaceUrl(std::uint32_t index, const OptionalText& url);

 private:
  struct Holders {
    std::uint32_t first = 0;  // the first station with the address
    std::uint32_t count = 0;  // how many have it (more than one only through ReplaceUrl)
  };
  void Index(std::uint32_t position);
  void Unindex(std::uint32_t position);

  std::vector<std::unique_ptr<StationRecord>> entries_;
  std::uint32_t capacity_ = kCapacityStep;
  std::unordered_map<std::string, Holders> index_;  // lower-case address -> its holders
};

}  // namespace kestrune
