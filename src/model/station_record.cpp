/*
 * Builds a station record with its address already reduced, and replaces single texts by copy,
 * leaving the old one when the new is absent or empty.
 */
#include "model/station_record.h"

#include <utility>

#include "model/station_text.h"

namespace kestrune {

StationRecord::StationRecord(StationFields fields) : fields_(std::move(fields)) {
  if (fields_.url) {
    fields_.url = ReduceStationAddress(*fields_.url);
  }
}

bool StationRecord::ReplaceIfPresent(OptionalText& field, const OptionalText& text) {
  if (!text || text->empty()) {
    return false;
  }
  field = *text;
  return true;
}

}  // namespace kestrune
