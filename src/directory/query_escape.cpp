/*
 * Percent-encodes query values byte by byte.
 */
#include "directory/query_escape.h"

namespace kestrune {
namespace {

bool IsUnreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string EscapeQueryValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The worst case, where every byte turns into three characters.
  out.reserve(value.size() * 3);
  for (const char c : value) {
    // Unsigned, so that a byte above 0x7F still gives table indexes from 0 to 15: 0xC3 becomes
    // "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

}  // namespace kestrune
