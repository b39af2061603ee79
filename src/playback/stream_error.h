#pragma once

#include <optional>
#include <string>

#include "platform/message_box.h"

namespace kestrune {

// What the user is shown for a stream result code: nothing (0), the message line (10: the
// station answered 401), or a box.
struct StreamErrorReport {
  enum class Kind { kNothing, kMessageLine, kBox };
  Kind kind = Kind::kNothing;
  std::string message_line;  // for kMessageLine
  MessageBoxSpec box;        // for kBox

  friend bool operator==(const StreamErrorReport&, const StreamErrorReport&) = default;
};

StreamErrorReport DescribeStreamError(int code);

// The one text that stands for `code` wherever a single line is wanted (the terminal player):
// the box text, or the message line for code 10; empty for 0.
std::string StreamErrorText(int code);

}  // namespace kestrune
