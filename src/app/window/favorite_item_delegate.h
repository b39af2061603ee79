#pragma once

#include <QAbstractItemDelegate>

#include <functional>

namespace kestrune {

class DrawingResources;

// Draws one favorite: green, the SHOUTcast mark for SHOUTcast stations, then the name
// word-wrapped in white when selected and black otherwise, clear of the arrow buttons.
// UI thread only; `resources` must outlive it.
class FavoriteItemDelegate final : public QAbstractItemDelegate {
 public:
  // Whether the favorite at a row is a SHOUTcast station; false for a row that no longer exists.
  using IsShoutcast = std::function<bool(int row)>;

  FavoriteItemDelegate(const DrawingResources& resources, IsShoutcast is_shoutcast,
                       QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const DrawingResources& resources_;
  const IsShoutcast is_shoutcast_;
};

}  // namespace kestrune
