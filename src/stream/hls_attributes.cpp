/*
 * Splits the text of an HLS attribute list into name and value views, and converts single values
 * on request. HlsAttributes::Read checks the syntax of the whole list and gives up at the first
 * fault, so the getters are left with finding a name and judging the form of its value. A getter
 * that meets a wrong form sets malformed_, which stays set, so a caller can run a series of
 * getters and ask once at the end. The free number readers serve both the getters and values that
 * stand outside a list.
 */
#include "stream/hls_attributes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/text_convert.h"

namespace kestrune {
namespace {

constexpr std::size_t kMaxDecimalDigits = 20;  // 18446744073709551615
constexpr std::size_t kMaxHexDigits = 32;      // 128 bits

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  return text;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<int> HexValue(char c) {
  if (IsDigit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return std::nullopt;
}

}  // namespace

// Twenty digits can still be too many: 18446744073709551616 passes the length test and is refused
// by from_chars as out of range. Leading zeros count towards the length, so a 21-digit "0...01" is
// refused too.
std::optional<std::uint64_t> ReadHlsDecimalInteger(std::string_view text) {
  if (text.empty() || text.size() > kMaxDecimalDigits ||
      !std::all_of(text.begin(), text.end(), IsDigit)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;  // past 2^64 - 1
  }
  return value;
}

std::optional<double> ReadHlsDecimalFloat(std::string_view text) {
  const auto digits = std::count_if(text.begin(), text.end(), IsDigit);
  const auto dots = std::count(text.begin(), text.end(), '.');
  // The count refuses what from_chars would take: a sign, "inf" or "nan". "9.97" has 3 digits and
  // 1 dot for 4 characters and passes; "-1" has 1 digit for 2 characters and does not.
  if (digits == 0 || dots > 1 || static_cast<std::size_t>(digits + dots) != text.size()) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string ReadHlsText(std::string_view text) {
  // Control characters go before the trimming, so blanks that stood behind one at either end are
  // trimmed as well.
  const std::string clean =
      RemoveControlCharacters(IsValidUtf8(text) ? std::string(text) : NetworkToUtf8(text));
  return std::string(TrimBlanks(clean));
}

std::optional<HlsAttributes> HlsAttributes::Read(std::string_view text) {
  HlsAttributes list;
  text = SkipBlanks(text);
  // Each turn starts at a name and ends with the text empty or past a comma. Empty text gives a
  // list without attributes, not a failure.
  while (!text.empty()) {
    const std::size_t equals = text.find('=');
    if (equals == 0 || equals == std::string_view::npos) {
      return std::nullopt;
    }
    Attribute attribute;
    attribute.name = text.substr(0, equals);
    // The "=" found may belong to a later attribute: "A,B=1" yields the name "A,B", and the comma
    // in it is what refuses the list. A blank before the "=" is refused the same way.
    if (!std::all_of(attribute.name.begin(), attribute.name.end(), IsNameByte) ||
        list.Find(attribute.name) != nullptr) {
      return std::nullopt;
    }
    text.remove_prefix(equals + 1);
    if (text.starts_with('"')) {
      const std::size_t close = text.find('"', 1);
      if (close == std::string_view::npos) {
        return std::nullopt;
      }
      // The opening quote is at 0, so close - 1 bytes lie between the quotes. An empty quoted
      // string is kept, while an empty unquoted value is refused below.
      attribute.value = text.substr(1, close - 1);
      attribute.quoted = true;
      text = SkipBlanks(text.substr(close + 1));
      if (!text.empty() && text.front() != ',') {
        return std::nullopt;
      }
    } else {
      const std::size_t comma = text.find(',');
      attribute.value = TrimTrailingBlanks(text.substr(0, comma));
      if (attribute.value.empty() || attribute.value.find('"') != std::string_view::npos) {
        return std::nullopt;
      }
      // The comma stays at the front, as after a quoted value, so that one step below removes it
      // for both branches.
      text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma);
    }
    list.attributes_.push_back(attribute);
    // "A=1," leaves nothing after the comma and ends the loop normally. In "A=1,,B=2" the next
    // name would be ",B", which is refused.
    if (!text.empty()) {
      text = SkipBlanks(text.substr(1));  // past the comma
    }
  }
  return list;
}

// The result points into attributes_, so it holds until that vector changes; null when the name is
// absent.
const HlsAttributes::Attribute* HlsAttributes::Find(std::string_view name) const {
  const auto found = std::find_if(attributes_.begin(), attributes_.end(),
                                  [name](const Attribute& a) { return a.name == name; });
  return found == attributes_.end() ? nullptr : &*found;
}

std::optional<std::string_view> HlsAttributes::QuotedString(std::string_view name) {
  const Attribute* attribute = Find(name);
  if (attribute == nullptr) {
    return std::nullopt;
  }
  // An absent attribute returns above without touching malformed_, so callers can ask for optional
  // ones freely.
  if (!attribute->quoted) {
    malformed_ = true;
    return std::nullopt;
  }
  return attribute->value;
}

std::optional<std::string_view> HlsAttributes::Unquoted(std::string_view name) {
  const Attribute* attribute = Find(name);
  if (attribute == nullptr) {
    return std::nullopt;
  }
  if (attribute->quoted) {
    malformed_ = true;
    return std::nullopt;
  }
  return attribute->value;
}

std::optional<std::string_view> HlsAttributes::EnumeratedString(std::string_view name) {
  return Unquoted(name);
}

std::optional<std::uint64_t> HlsAttributes::DecimalInteger(std::string_view name) {
  const std::optional<std::string_view> text = Unquoted(name);
  if (!text) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> value = ReadHlsDecimalInteger(*text);
  // The flag is only ever added to: a good value read later must not hide an earlier bad one.
  malformed_ = malformed_ || !value;
  return value;
}

std::optional<std::array<std::uint8_t, 16>> HlsAttributes::Hex128(std::string_view name) {
  const std::optional<std::string_view> text = Unquoted(name);
  if (!text) {
    return std::nullopt;
  }
  std::string_view digits = *text;
  // A bare "0x" is refused here. The upper limit also keeps the subtraction below from wrapping
  // around.
  if (!(digits.starts_with("0x") || digits.starts_with("0X")) || digits.size() < 3 ||
      digits.size() > 2 + kMaxHexDigits) {
    malformed_ = true;
    return std::nullopt;
  }
  digits.remove_prefix(2);
  std::array<std::uint8_t, 16> value{};
  // Fewer digits than 32 are a smaller number: the value fills the array from its end.
  std::size_t nibble = 2 * value.size() - digits.size();
  // "0x1A3" has 3 digits, so nibble starts at 29: the 1 goes to the low half of byte 14, the A and
  // the 3 to the two halves of byte 15, and the array ends in 01 A3.
  for (const char c : digits) {
    const std::optional<int> v = HexValue(c);
    if (!v) {
      malformed_ = true;
      return std::nullopt;
    }
    std::uint8_t& byte = value[nibble / 2];
    byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? *v << 4 : byte | *v);
    ++nibble;
  }
  return value;
}

std::optional<HlsAttributes::Resolution> HlsAttributes::DecimalResolution(std::string_view name) {
  const std::optional<std::string_view> text = Unquoted(name);
  if (!text) {
    return std::nullopt;
  }
  // Only a small "x" separates: "1280x720" gives 1280 and 720, "1280X720" is malformed, and so is
  // "1x2x3", whose height text would be "2x3".
  const std::size_t x = text->find('x');
  const std::optional<std::uint64_t> width =
      x == std::string_view::npos ? std::nullopt : ReadHlsDecimalInteger(text->substr(0, x));
  const std::optional<std::uint64_t> height =
      x == std::string_view::npos ? std::nullopt : ReadHlsDecimalInteger(text->substr(x + 1));
  if (!width || !height) {
    malformed_ = true;
    return std::nullopt;
  }
  return Resolution{*width, *height};
}

}  // namespace kestrune
