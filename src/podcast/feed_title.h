#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// The name a feed answer gives its channel. The document starts at the first "<?xml" (or at the
// first byte when there is none) and ends at the first zero byte; text that is not UTF-8 is read
// as Windows-1252.
//
// None when that text is not a well-formed XML document: the feed then keeps its name. Otherwise
// the text content of the first `title` element whose parent is a `channel`, in document order,
// without the blanks and line breaks around it, or the empty text when there is no such element.
// What comes back is always valid UTF-8 (character references to surrogates and the like become
// U+FFFD).
std::optional<std::string> ChannelTitleOf(std::string_view answer);

}  // namespace kestrune
