#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "app/services/favorites_model.h"

namespace kestrune {

// A favorite as the player names it.
struct FavoriteStation {
  int row = -1;  // the favorite, or -1 for an address played from outside
  std::string name;
  std::string url;  // with its scheme
};

// The favorite the play button starts, and the row of the one that plays, both kept on their
// stations while the favorites' rows move. When the selected station goes, the selection stays
// on its row while the row still exists, else on the first; the playing one is then played on
// as an address from outside.
// UI thread only; the model outlives it.
class FavoriteSelection final : public QObject {
 public:
  // `changed` runs whenever the selection changed, also to another station on the same row.
  FavoriteSelection(const FavoritesModel& favorites, std::function<void()> changed);

  int row() const { return selected_; }
  int Count() const { return favorites_.Count(); }
  // A row out of range selects none.
  void Select(int row);
  // The favorite at `row`, or none.
  std::optional<FavoriteStation> StationAt(int row) const;
  // Where the playing favorite is now: -1 once it went, or when none plays.
  int playing_row() const { return playing_row_; }
  void set_playing_row(int row) { playing_row_ = row; }

 private:
  void RowsInserted(int first, int last);
  void RowsRemoved(int first, int last);
  // The selected station went: its row, while that exists, else the first.
  void Reselect();

  const FavoritesModel& favorites_;
  const std::function<void()> changed_;
  int selected_ = -1;
  int playing_row_ = -1;
};

}  // namespace kestrune
