/*
 * Converts between text and the values a station record stores. The functions keep no state, and
 * absent input gives 0 or false.
 */
#include "model/station_text.h"

#include <limits>

#include "platform/text_convert.h"

namespace kestrune {

std::int32_t TextToNumber(std::optional<std::string_view> text) {
  if (!text) {
    return 0;
  }
  std::string_view s = *text;
  std::size_t pos = 0;
  // The white space isspace() accepts in the C locale.
  while (pos < s.size() && (s[pos] == ' ' || (s[pos] >= '\t' && s[pos] <= '\r'))) {
    ++pos;
  }
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  // One more than the largest 32-bit value, so that "-2147483648" keeps its full magnitude.
  // Clamping at every digit also keeps the 64-bit product from overflowing, however long the
  // number.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos) {
    magnitude = std::min<std::int64_t>(magnitude * 10 + (s[pos] - '0'), kLimit);
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // Only the positive side can still be out of range: "2147483648" becomes 2147483647 here.
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

std::string NumberToText(std::int32_t value) { return std::to_string(value); }

bool IsShoutcastServer(std::optional<std::string_view> server) {
  return server && EqualsIgnoreAsciiCase(*server, "SHOUTcast");
}

std::string ReduceStationAddress(std::string_view address) {
  constexpr std::string_view kScheme = "http://";
  const std::size_t at = address.find(kScheme);
  if (at == std::string_view::npos) {
    return std::string(address);
  }
  return std::string(address.substr(at + kScheme.size()));
}

}  // namespace kestrune
