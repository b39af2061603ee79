/*
 * Ends an errand or tells whether one is pending, and turns a filled station list into a plain
 * answer.
 */
#include "app/services/directory_errand.h"

namespace kestrune {

void DirectoryErrand::Cancel() {
  if (!current_) {
    return;
  }
  {
    std::lock_guard lock(current_->mutex);
    // Cleared under the mutex, because the worker and an answer already queued both check it there
    // before going on.
    current_->receiver = nullptr;
  }
  current_->via.Cancel();
  current_.reset();
}

bool DirectoryErrand::Running() const {
  if (!current_) {
    return false;
  }
  std::lock_guard lock(current_->mutex);
  return current_->receiver != nullptr;
}

StationsAnswer CollectStations(
    const std::function<DirectoryResult<PageListing>(StationList&)>& fill) {
  StationList list;
  StationsAnswer answer;
  answer.status = fill(list);
  for (std::uint32_t i = 0; i < list.Count(); ++i) {
    answer.stations.push_back(list.At(i)->fields());
  }
  return answer;
}

}  // namespace kestrune
