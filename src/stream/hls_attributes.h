#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// An HLS tag's attribute list ("BANDWIDTH=96000,CODECS="mp4a.40.2,mp4a.40.5"") read into its
// names and values, and the value forms the tags use. The views point into the text that was
// read, which must outlive the list. A plain value, used on one thread.
class HlsAttributes {
 public:
  struct Attribute {
    std::string_view name;
    std::string_view value;  // a quoted string without its quotes
    bool quoted = false;
  };

  // None when the text is no attribute list: a name of other bytes than A-Z, 0-9 and '-', a name
  // without "=" or without a value, a quote that is not closed, anything but a comma after a
  // closing quote, or a name given twice. Blanks around an attribute and a comma at the very end
  // are let pass: servers write them and they leave no doubt about what is meant.
  static std::optional<HlsAttributes> Read(std::string_view text);

  bool Has(std::string_view name) const { return Find(name) != nullptr; }

  // Each getter gives none for an attribute the list does not hold, and also for one whose value
  // is not of the getter's form, which it then records (malformed()): a tag holding such a value
  // cannot be read.
  std::optional<std::string_view> QuotedString(std::string_view name);
  std::optional<std::string_view> EnumeratedString(std::string_view name);
  // 1 to 20 digits, at most 2^64 - 1.
  std::optional<std::uint64_t> DecimalInteger(std::string_view name);
  // "0x" or "0X" and 1 to 32 hex digits: a 128-bit number, big-endian.
  std::optional<std::array<std::uint8_t, 16>> Hex128(std::string_view name);
  struct Resolution {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool operator==(const Resolution&) const = default;
  };
  std::optional<Resolution> DecimalResolution(std::string_view name);

  // True once a getter met a value of the wrong form.
  bool malformed() const { return malformed_; }

 private:
  const Attribute* Find(std::string_view name) const;
  std::optional<std::string_view> Unquoted(std::string_view name);

  std::vector<Attribute> attributes_;
  bool malformed_ = false;
};

// Values that stand outside attribute lists (#EXT-X-TARGETDURATION:10, #EXTINF:9.97,...) use the
// same forms: these read them on their own. None for text of another form.
std::optional<std::uint64_t> ReadHlsDecimalInteger(std::string_view text);
// Digits with at most one '.', at least one digit, never negative.
std::optional<double> ReadHlsDecimalFloat(std::string_view text);

// A title or name from a playlist as the window shows it: UTF-8 (text that is not is read as
// Windows-1252), without control characters or blanks at either end.
std::string ReadHlsText(std::string_view text);

}  // namespace kestrune
