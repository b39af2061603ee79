/*
 * Presents the settings' station list as a Qt list model and tells the views about each change.
 * The model holds no stations of its own: reads go through At to the settings, and Add and Remove
 * change the settings between the begin and end calls that Qt requires.
 */
#include "app/services/favorites_model.h"

#include <QString>

#include <string>
#include <utility>

namespace kestrune {

FavoritesModel::FavoritesModel(AppSettings& settings) : settings_(settings) {}

FavoritesModel::~FavoritesModel() = default;

int FavoritesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

QVariant FavoritesModel::data(const QModelIndex& index, int role) const {
  const StationRecord* station = index.isValid() ? At(index.row()) : nullptr;
  if (station == nullptr) {
    return {};
  }
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(station->name().value_or(std::string()));
    case kShoutcastRole:
      return station->shoutcast();
    default:
      return {};
  }
}

const StationRecord* FavoritesModel::At(int row) const {
  return row >= 0 ? settings_.At(static_cast<std::uint32_t>(row)) : nullptr;
}

bool FavoritesModel::Add(StationFields fields) {
  // A station without an address is not checked for duplicates here.
  if (fields.url && settings_.FindByUrl(*fields.url)) {
    return false;  // the list keeps each address once
  }
  // The new row is the old count: with 3 stations, row 3 is announced.
  const int row = Count();
  beginInsertRows(QModelIndex(), row, row);
  const bool added = settings_.Add(std::move(fields));
  endInsertRows();
  if (!added) {
    // Out of memory: the row announced never came, so every view starts over.
    beginResetModel();
    endResetModel();
  }
  return added;
}

bool FavoritesModel::Remove(int row) {
  if (At(row) == nullptr) {
    return false;
  }
  beginRemoveRows(QModelIndex(), row, row);
  settings_.Remove(static_cast<std::uint32_t>(row));
  endRemoveRows();
  return true;
}

void FavoritesModel::ApplyRefreshes(const std::vector<StationRefresh>& refreshes) {
  // The result does not tell which rows changed, so the whole list is announced; an empty list has
  // no rows to name.
  if (ApplyStationRefreshes(settings_, refreshes) > 0 && Count() > 0) {
    Q_EMIT dataChanged(index(0), index(Count() - 1));
  }
}

}  // namespace kestrune
