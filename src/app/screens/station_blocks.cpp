#include "app/screens/station_blocks.h"

#include <QPixmap>

#include <algorithm>
#include <utility>

#include "app/kit/screen_dialog.h"
#include "app/screens/station_screen_ids.h"

namespace kestrune {
namespace {

using namespace station_screen;

constexpr int kRadioRightGap = 20;  // the radio buttons end this far from the right edge
constexpr int kSeparatorGap = 2;    // above the separator line
constexpr int kAfterEntry = 6;      // from the separator's top to the next station
// Stations are kept in blocks of this many, each a widget of its own, so showing, moving or
// deleting one station touches a block's few widgets, not thousands of siblings.
constexpr std::size_t kBlockSize = 64;

// One line of the label's font: character height + descent - internal leading + external
// leading, as the station's reliability line is measured.
int OneLineHeight(const QWidget& widget) {
  const QFontMetrics metrics = widget.fontMetrics();
  const int em = QFontInfo(widget.font()).pixelSize();
  const int internal_leading = std::max(metrics.ascent() + metrics.descent() - em, 0);
  return metrics.height() + metrics.descent() - internal_leading + metrics.leading();
}

}  // namespace

StationBlocks::StationBlocks(QWidget& content, const QImage* picture, QSize picture_size)
    : content_(content), picture_(picture), picture_size_(picture_size) {}

// The buttons' handlers point here: they go with their blocks, before this does.
StationBlocks::~StationBlocks() {
  Clear();
}

void StationBlocks::Fill(const StationList& stations) {
  for (std::uint32_t i = 0; i < stations.Count(); ++i) {
    const StationRecord& station = *stations.At(i);
    if (blocks_.empty() || blocks_.back().count == kBlockSize) {
      // A new block is shown only once filled: its stations appear together, in one pass.
      if (!blocks_.empty()) {
        blocks_.back().widget->show();
      }
      blocks_.push_back(Block{new QWidget(&content_)});  // owned by the content
      blocks_.back().widget->resize(0, 0);
      blocks_.back().widget->setAccessibleName(QStringLiteral("Stations"));
    }
    Block& block = blocks_.back();
    QWidget* parent = block.widget;
    Entry entry;
    entry.block = blocks_.size() - 1;
    entry.radio =
        new StationRadioButton(QString::fromStdString(station.name().value_or("")), parent);
    entry.radio->SetStepper([this, radio = entry.radio](int step) { Step(*radio, step); });
    // One choice among all the stations, whatever their block (Qt's own keeps it within one).
    // A QButtonGroup would do it too, but it walks its whole list on every button added.
    QObject::connect(entry.radio, &QAbstractButton::toggled, entry.radio,
                     [this, radio = entry.radio](bool checked) { OnToggled(*radio, checked); });
    if (station.shoutcast()) {
      entry.picture = new QLabel(parent);
      if (picture_ != nullptr) {
        entry.picture->setPixmap(QPixmap::fromImage(*picture_));
      }
      entry.picture->setAccessibleName(QStringLiteral("SHOUTcast station"));
    }
    entry.reliability = new QLabel(
        QString::fromUtf8(kReliabilityFormat).arg(station.reliability()).arg(station.rating()),
        parent);
    entry.reliability->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    entry.reliability->setAccessibleName(entry.reliability->text());
    entry.separator = new QFrame(parent);
    entry.separator->setFrameShape(QFrame::HLine);
    entry.separator->setFrameShadow(QFrame::Plain);
    entry.separator->setAccessibleName(QStringLiteral("Separator"));
    // The reliability line describes the station its button names.
    entry.radio->setAccessibleDescription(entry.reliability->text());
    SetIds(entry, static_cast<int>(i));
    // A size of their own, so that showing the block does not size each one to its contents
    // first (measuring every label's text); the layout that follows places them.
    for (QWidget* control :
         {static_cast<QWidget*>(entry.radio), static_cast<QWidget*>(entry.picture),
          static_cast<QWidget*>(entry.reliability), static_cast<QWidget*>(entry.separator)}) {
      if (control != nullptr) {
        control->resize(0, 0);
      }
    }
    ++block.count;
    entries_.push_back(entry);
  }
  if (!blocks_.empty()) {
    blocks_.back().widget->show();
  }
}

void StationBlocks::Choose(int preferred) {
  if (entries_.empty()) {
    return;
  }
  const std::size_t chosen = preferred >= 0 && preferred < static_cast<int>(entries_.size())
                                 ? static_cast<std::size_t>(preferred)
                                 : 0;
  entries_[chosen].radio->setChecked(true);
  entries_[chosen].radio->setFocus();
}

void StationBlocks::SetIds(const Entry& entry, int index) {
  ScreenDialog::SetControlId(*entry.radio, kFirstRadio + index);
  if (entry.picture != nullptr) {
    ScreenDialog::SetControlId(*entry.picture, kFirstPicture + index);
  }
  ScreenDialog::SetControlId(*entry.reliability, kFirstReliability + index);
  ScreenDialog::SetControlId(*entry.separator, kFirstSeparator + index);
}

void StationBlocks::Step(const StationRadioButton& from, int step) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&from](const Entry& entry) { return entry.radio == &from; });
  if (found == entries_.end()) {
    return;
  }
  const std::ptrdiff_t to = (found - entries_.begin()) + step;
  if (to < 0 || to >= static_cast<std::ptrdiff_t>(entries_.size())) {
    return;
  }
  // As a radio button group moves: the next station is focused and chosen.
  StationRadioButton& next = *entries_[static_cast<std::size_t>(to)].radio;
  next.setChecked(true);
  next.setFocus(Qt::OtherFocusReason);
}

void StationBlocks::OnToggled(StationRadioButton& radio, bool checked) {
  if (!checked || checked_ == &radio) {
    return;
  }
  StationRadioButton* previous = std::exchange(checked_, &radio);
  if (previous != nullptr && previous->isChecked()) {
    // Qt refuses to turn off the one chosen button of a block while it is exclusive.
    previous->setAutoExclusive(false);
    previous->setChecked(false);
    previous->setAutoExclusive(true);
  }
}

std::optional<int> StationBlocks::CheckedIndex() const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].radio->isChecked()) {
      return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

void StationBlocks::Clear() {
  checked_ = nullptr;
  for (Block& block : blocks_) {
    delete block.widget;  // with its stations' controls: no id of theirs is found any more
  }
  blocks_.clear();
  entries_.clear();
}

void StationBlocks::Remove(std::size_t index) {
  const Entry entry = entries_[index];
  if (checked_ == entry.radio) {
    checked_ = nullptr;
  }
  delete entry.radio;
  delete entry.picture;
  delete entry.reliability;
  delete entry.separator;
  Block& block = blocks_[entry.block];
  block.laid_width = -1;
  if (--block.count == 0) {
    delete block.widget;
    block.widget = nullptr;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  // The stations below move up one place, and so do their ids.
  for (std::size_t i = index; i < entries_.size(); ++i) {
    SetIds(entries_[i], static_cast<int>(i));
  }
}

int StationBlocks::LayOut(int top, int width) {
  // Only a block whose stations changed, or a new width, is laid out again; the others move.
  int y = top;
  std::size_t first = 0;
  for (Block& block : blocks_) {
    if (block.widget == nullptr) {
      continue;
    }
    if (block.laid_width != width) {
      block.height = LayOutBlock(first, block.count, width);
      block.laid_width = width;
    }
    block.widget->setGeometry(0, y, width, block.height);
    y += block.height;
    first += block.count;
  }
  return y;
}

int StationBlocks::LayOutBlock(std::size_t first, std::size_t count, int width) {
  int y = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    const Entry& entry = entries_[i];
    const int radio_width = std::max(width - kRadioRightGap, 1);
    const int radio_height = entry.radio->WrappedHeight(radio_width);
    entry.radio->setGeometry(0, y, radio_width, radio_height);
    y += radio_height;
    if (entry.picture != nullptr) {
      entry.picture->setGeometry(0, y, picture_size_.width(), picture_size_.height());
      y += picture_size_.height();
    }
    const int line_height = OneLineHeight(*entry.reliability);
    entry.reliability->setGeometry(0, y, width, line_height);
    y += line_height;
    entry.separator->setGeometry(0, y + kSeparatorGap, width, 1);
    y += kAfterEntry;
  }
  return y;
}

}  // namespace kestrune
