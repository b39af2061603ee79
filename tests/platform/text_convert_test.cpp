#include "platform/text_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

struct ConvertCase {
  std::string input;
  std::string expected;
};

TEST(TextConvertTest, NetworkToUtf8) {
  const ConvertCase cases[] = {
      {"plain ascii", "plain ascii"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},                    // valid UTF-8 stays
      {"Caf\xE9", "Caf\xC3\xA9"},                        // Latin-1 e-acute
      {"\x80 \x99", "\xE2\x82\xAC \xE2\x84\xA2"},        // euro sign, trade mark
      {"\x81", "\xC2\x81"},                              // undefined in 1252: C1 control
      {"\xC3", "\xC3\x83"},                              // cut sequence: whole text as 1252
      {"\xC0\x80", "\xC3\x80\xE2\x82\xAC"},              // overlong NUL is not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // surrogate is not UTF-8
      {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},          // four-byte sequence
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NetworkToUtf8(c.input), c.expected) << c.input;
    EXPECT_TRUE(IsValidUtf8(NetworkToUtf8(c.input))) << c.input;
  }
}

TEST(TextConvertTest, TruncateUtf8KeepsSequencesWhole) {
  const std::string text = "ab\xC3\xA9\xE2\x82\xAC";  // a b e-acute euro: 2+2+3 bytes
  EXPECT_EQ(TruncateUtf8(text, 100), text);
  EXPECT_EQ(TruncateUtf8(text, 7), text);
  EXPECT_EQ(TruncateUtf8(text, 6), "ab\xC3\xA9");
  EXPECT_EQ(TruncateUtf8(text, 4), "ab\xC3\xA9");
  EXPECT_EQ(TruncateUtf8(text, 3), "ab");
  EXPECT_EQ(TruncateUtf8(text, 0), "");
  EXPECT_EQ(TruncateUtf8("\xE9\xE9\xE9", 2), "\xE9\xE9") << "stray bytes count one each";
}

TEST(TextConvertTest, TrimBlanks) {
  using namespace std::string_literals;
  const ConvertCase cases[] = {
      {"", ""},
      {"x", "x"},
      {"  a b \t\r\n", "a b"},  // blanks inside stay
      {"\x01\x20\x1F", ""},     // controls go with the blanks
      {"\0a\0"s, "a"},
      {"\x7Fx\x7F", "\x7Fx\x7F"},   // DEL is above the line
      {"\xC2\xA0x ", "\xC2\xA0x"},  // so is every byte of a UTF-8 sequence
      {" \xC3\xA9", "\xC3\xA9"},
  };
  for (const ConvertCase& c : cases) {
    EXPECT_EQ(TrimBlanks(c.input), c.expected) << c.input;
  }
}

TEST(TextConvertTest, AsciiCase) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase("SHOUTcast", "shoutCAST"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("SHOUTcast", "SHOUTcast "));
  EXPECT_TRUE(StartsWithIgnoreAsciiCase("HTTPS://host", "https://"));
  EXPECT_TRUE(StartsWithIgnoreAsciiCase("http://", "http://"));
  EXPECT_FALSE(StartsWithIgnoreAsciiCase("http:/", "http://"));
  EXPECT_FALSE(StartsWithIgnoreAsciiCase("xhttp://host", "http://"));
  EXPECT_EQ(ToAsciiUpper("icy-metaint:\xC3\xA9"), "ICY-METAINT:\xC3\xA9");
  EXPECT_EQ(ToAsciiLower("KeStRune"), "kestrune");
}

}  // namespace
}  // namespace kestrune
