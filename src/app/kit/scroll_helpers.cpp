/*
 * Turns a scroll position into per mille of its range and back again, so that a place in the
 * content survives a change of size.
 */
#include "app/kit/scroll_helpers.h"

#include <algorithm>
#include <cstdint>

namespace kestrune {

int RelativeScrollPosition(int position, int minimum, int maximum) {
  if (maximum <= minimum) {
    return 0;
  }
  // 64 bits, as the product passes int beyond about two million pixels. Position 50 in 0 .. 200
  // gives 250.
  const std::int64_t relative =
      static_cast<std::int64_t>(position - minimum) * kPerMille / (maximum - minimum);
  return static_cast<int>(std::clamp<std::int64_t>(relative, 0, kPerMille));
}

ScrollAxis ScrollAxisFor(int content, int visible, int relative) {
  ScrollAxis axis;
  axis.page = std::max(visible, 0);
  if (visible >= content) {
    return axis;  // no scroll bar, and the content stands at 0
  }
  axis.needed = true;
  axis.maximum = content - axis.page;
  // Content 500 with 100 visible has maximum 400, so 250 per mille lands on 100.
  axis.position = static_cast<int>(static_cast<std::int64_t>(std::clamp(relative, 0, kPerMille)) *
                                   axis.maximum / kPerMille);
  return axis;
}

}  // namespace kestrune
