#pragma once

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QSize>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <vector>

#include "app/screens/station_radio_button.h"
#include "model/station_list.h"

namespace kestrune {

// The list screen's column of stations, one radio button each with its picture, reliability line
// and separator, kept in blocks of 64 widgets, with one station chosen among all of them.
//
// Stations are numbered in list order and their controls carry ids by that number; a deletion
// renumbers the ones below. Up and Down step through the whole column, across blocks.
//
// UI thread only; the content widget outlives this, which deletes its blocks when it goes.
class StationBlocks final {
 public:
  // The blocks are children of `content`; `picture` (may be null) is shown at `picture_size`
  // under every SHOUTcast station, and must outlive this.
  StationBlocks(QWidget& content, const QImage* picture, QSize picture_size);
  ~StationBlocks();
  StationBlocks(const StationBlocks&) = delete;
  StationBlocks& operator=(const StationBlocks&) = delete;

  bool empty() const { return entries_.empty(); }
  // Adds the controls of every station in `stations`, numbered by their place in it; the column
  // is empty before (a new screen, or a new page after Clear()).
  void Fill(const StationList& stations);
  // Checks (and focuses) station `preferred`, or the first when there is no such station.
  void Choose(int preferred);
  // The station whose button is checked, if any.
  std::optional<int> CheckedIndex() const;
  // Deletes the controls of station `index`; the stations below move up one place.
  void Remove(std::size_t index);
  // Deletes every station's controls.
  void Clear();
  // Places the blocks one below the other from `top`, `width` wide; returns their bottom.
  int LayOut(int top, int width);

 private:
  struct Entry {
    StationRadioButton* radio = nullptr;  // all four owned by their block's widget
    QLabel* picture = nullptr;            // none for a station that is not a SHOUTcast one
    QLabel* reliability = nullptr;
    QFrame* separator = nullptr;
    std::size_t block = 0;  // in blocks_
  };
  // A run of consecutive stations in a widget of their own (owned by the content).
  struct Block {
    QWidget* widget = nullptr;  // none once all its stations were deleted
    std::size_t count = 0;      // its stations, consecutive in entries_
    int laid_width = -1;        // the width its stations were laid out for; -1: lay out again
    int height = 0;             // as laid out
  };

  void SetIds(const Entry& entry, int index);
  // Up/Down on a station's button: the station `step` places away, in list order.
  void Step(const StationRadioButton& from, int step);
  // Keeps one station chosen: a button that comes on turns the one chosen before off.
  void OnToggled(StationRadioButton& radio, bool checked);
  // Lays out `count` stations from `first` inside their block; returns the block's height.
  int LayOutBlock(std::size_t first, std::size_t count, int width);

  QWidget& content_;
  const QImage* const picture_;
  const QSize picture_size_;
  StationRadioButton* checked_ = nullptr;  // the one chosen; owned by its block
  std::vector<Entry> entries_;
  std::vector<Block> blocks_;
};

}  // namespace kestrune
