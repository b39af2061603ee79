#pragma once

#include <QAbstractListModel>
#include <QModelIndex>
#include <QVariant>

#include <cstdint>
#include <vector>

#include "directory/refresh_worker.h"
#include "model/app_settings.h"
#include "model/station_record.h"

namespace kestrune {

// The favorites as the program's views see them: one row per station of the settings' list, in
// its order, shown by name. Every change to the favorites goes through here (the screens, the
// directory's refresh, the first start's picks), so each view hears of exactly what changed
// through the model's row signals and keeps its selection and focus.
//
// UI thread only. The settings outlive the model.
class FavoritesModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  // Whether the station came from the SHOUTcast directory (a bool).
  static constexpr int kShoutcastRole = Qt::UserRole + 1;

  explicit FavoritesModel(AppSettings& settings);
  ~FavoritesModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  int Count() const { return static_cast<int>(settings_.Count()); }
  // None for a row out of range.
  const StationRecord* At(int row) const;
  const StationList& stations() const { return settings_; }

  // Appends a station; false (nothing changed) when the list refuses it: full, or its address
  // is there already.
  bool Add(StationFields fields);
  // Removes the station at `row`; false for a row out of range.
  bool Remove(int row);
  // The directory's answers for the stations, applied in place (names, ratings, addresses).
  void ApplyRefreshes(const std::vector<StationRefresh>& refreshes);

 private:
  AppSettings& settings_;
};

}  // namespace kestrune
