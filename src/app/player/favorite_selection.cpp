/*
 * Keeps the selected and the playing row on the same stations while favorites are added and
 * removed. The model's signals shift both numbers, with -1 for no row, and a selection whose
 * station is gone passes to another row. Later selection changes go through Select, which calls
 * changed_ when the row differs.
 */
#include "app/player/favorite_selection.h"

#include <utility>

namespace kestrune {
namespace {

// Stored addresses have their "http://" dropped; everyone outside expects a whole address.
std::string WholeAddress(const std::string& url) {
  // An address with any scheme stays as it is, and an empty one stays empty instead of becoming a
  // bare prefix.
  if (url.empty() || url.find("://") != std::string::npos) {
    return url;
  }
  return "http://" + url;
}

// Where `row` stands after rows first..last were removed; -1 when it was one of them.
int RowAfterRemoval(int row, int first, int last) {
  if (row < first) {
    return row;
  }
  // Removing rows 2 .. 4 turns row 6 into 3. A row of -1 lies before any first row and so stays
  // -1.
  return row <= last ? -1 : row - (last - first + 1);
}

}  // namespace

FavoriteSelection::FavoriteSelection(const FavoritesModel& favorites, std::function<void()> changed)
    : favorites_(favorites), changed_(std::move(changed)) {
  connect(&favorites, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { RowsInserted(first, last); });
  connect(&favorites, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex&, int first, int last) { RowsRemoved(first, last); });
  connect(&favorites, &QAbstractItemModel::modelReset, this, [this] {
    playing_row_ = -1;
    Reselect();
  });
  // Set directly, so changed_ is not called during construction.
  selected_ = Count() > 0 ? 0 : -1;
}

void FavoriteSelection::Select(int row) {
  const int chosen = row >= 0 && row < Count() ? row : -1;
  if (chosen == selected_) {
    return;
  }
  selected_ = chosen;
  changed_();
}

std::optional<FavoriteStation> FavoriteSelection::StationAt(int row) const {
  const StationRecord* record = favorites_.At(row);
  if (record == nullptr) {
    return std::nullopt;
  }
  FavoriteStation station;
  station.row = row;
  station.url = WholeAddress(record->url().value_or(std::string()));
  station.name = record->name().value_or(station.url);
  return station;
}

void FavoriteSelection::RowsInserted(int first, int last) {
  const int added = last - first + 1;
  // Shifted before Select runs, so changed_ finds both rows up to date.
  if (playing_row_ >= first) {
    playing_row_ += added;
  }
  if (selected_ < 0) {
    Select(0);
  } else if (selected_ >= first) {
    Select(selected_ + added);
  }
}

void FavoriteSelection::RowsRemoved(int first, int last) {
  playing_row_ = RowAfterRemoval(playing_row_, first, last);
  const int moved = RowAfterRemoval(selected_, first, last);
  if (moved >= 0) {
    Select(moved);
  } else if (selected_ >= 0 || Count() > 0) {
    Reselect();
  }
}

void FavoriteSelection::Reselect() {
  const int count = Count();
  // The same number now means the station that moved up: after row 2 of 5 goes, 2 stays. After row
  // 4 of 5 goes, 4 is out of range and the selection falls to 0.
  const int keep = selected_ >= 0 && selected_ < count ? selected_ : (count > 0 ? 0 : -1);
  // Select never chooses -2, so its check for an unchanged row cannot stop the call.
  selected_ = -2;  // announced even on the same row: another station may stand there now
  Select(keep);
}

}  // namespace kestrune
