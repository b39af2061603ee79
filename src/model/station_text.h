#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// Text rules shared by everything that fills station records from text (settings file,
// directory answers).

// Reads a number the way strtol does: optional leading white space, an optional sign, then
// decimal digits up to the first other character. No digits, or no text, gives 0. Values beyond
// 32 bits saturate at the nearest limit.
std::int32_t TextToNumber(std::optional<std::string_view> text);

// Signed decimal without leading zeros.
std::string NumberToText(std::int32_t value);

// True when the server text equals "SHOUTcast" ignoring letter case (no trimming).
bool IsShoutcastServer(std::optional<std::string_view> server);

// Drops everything up to and including the first "http://" (exact case, anywhere in the text).
std::string ReduceStationAddress(std::string_view address);

}  // namespace kestrune
