#pragma once

namespace kestrune {

// The scrolling rules every scrollable screen shares, as pure functions of pixel sizes.

inline constexpr int kPerMille = 1000;

// Where `position` stands within a range of `minimum` .. `maximum` scroll positions, in per
// mille of the range, limited to 0 .. 1000; 0 for an empty range. A relayout keeps this, not
// the pixels, so a rotated screen shows the same part of its content.
int RelativeScrollPosition(int position, int minimum, int maximum);

// One direction of a scrollable screen after a relayout.
struct ScrollAxis {
  bool needed = false;  // the content is larger than what is visible: a scroll bar shows
  int maximum = 0;      // the largest position (positions run from 0)
  int page = 0;         // what one page moves: the visible size
  int position = 0;

  friend bool operator==(const ScrollAxis&, const ScrollAxis&) = default;
};

// The direction for `content` pixels of which `visible` show, at `relative` per mille.
ScrollAxis ScrollAxisFor(int content, int visible, int relative);

// How a screen keeps its place across a relayout.
enum class ScrollKeep {
  kRelative,  // the same per mille of the range
  kTop,       // back to the top and left (the view-and-test screen)
};

}  // namespace kestrune
