#pragma once

#include <string>
#include <string_view>

namespace kestrune::testbed {

// The text a reader sees: HTML named references of the Latin-1 set (and amp, lt, gt, quot,
// apos, ndash, mdash) and numeric references become UTF-8; anything else stays as written.
// The directory compares search words and genres against catalogue texts in this form.
std::string DecodeHtmlText(std::string_view text);

}  // namespace kestrune::testbed
