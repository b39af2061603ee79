/*
 * Paints a favorites row from the model's display text and gives every row one height, taken from
 * the list font. Whether the mark is drawn is asked through the callback at each paint, so nothing
 * is cached here that could go stale when rows move.
 */
#include "app/window/favorite_item_delegate.h"

#include <QPainter>

#include "app/window/drawing_resources.h"
#include "app/window/main_layout.h"

namespace kestrune {

FavoriteItemDelegate::FavoriteItemDelegate(const DrawingResources& resources,
                                           IsShoutcast is_shoutcast, QObject* parent)
    : QAbstractItemDelegate(parent),
      resources_(resources),
      is_shoutcast_(std::move(is_shoutcast)) {}

void FavoriteItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  // The view passes the same painter from row to row, so the pen, font and hint set here must not
  // leak into the next one.
  painter->save();
  painter->fillRect(option.rect, QColor(kGreen));
  if (is_shoutcast_(index.row()) && !resources_.mark().isNull()) {
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(ItemMarkRect(option.rect), resources_.mark());
  }
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
  painter->setFont(resources_.list_font());
  painter->drawText(ItemTextRect(option.rect, resources_.screen()),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

// The height depends on no row, which the list's uniform item sizes rely on.
QSize FavoriteItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), ListItemHeight(resources_.heights().list));
}

}  // namespace kestrune
