/*
 * Merges a lookup's answer into a station record field by field, so a number the answer lacked
 * leaves the record's earlier value standing.
 */
#include "directory/station_update.h"

namespace kestrune {

void ApplyStationUpdate(StationRecord& record, const StationUpdate& update) {
  record.ReplaceName(update.name);
  record.ReplaceGenre(update.genre);
  if (update.bitrate) {
    record.SetBitrate(*update.bitrate);
  }
  if (update.reliability) {
    record.SetReliability(*update.reliability);
  }
  if (update.rating) {
    record.SetRating(*update.rating);
  }
  record.SetShoutcast(update.shoutcast);
}

}  // namespace kestrune
