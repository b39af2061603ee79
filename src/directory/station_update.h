#pragma once

#include <cstdint>
#include <optional>

#include "model/station_record.h"

namespace kestrune {

// What a station lookup found out about one station. Kept apart from the record so the refresh
// worker can carry it to the UI thread, which applies it to the favorite it belongs to.
struct StationUpdate {
  OptionalText name;   // replaces the name only when present and not empty
  OptionalText genre;  // likewise
  std::optional<std::int32_t> bitrate;
  std::optional<std::int32_t> reliability;
  std::optional<std::int32_t> rating;
  bool shoutcast = false;  // always applied

  friend bool operator==(const StationUpdate&, const StationUpdate&) = default;
};

// Name and genre only by non-empty texts, numbers only when the answer held them, the SHOUTcast
// flag always. The address, web, phone and e-mail never change.
void ApplyStationUpdate(StationRecord& record, const StationUpdate& update);

}  // namespace kestrune
