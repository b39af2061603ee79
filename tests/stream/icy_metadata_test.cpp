#include "stream/icy_metadata.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

struct MetadataCase {
  std::string name;
  std::string text;
  IcyMetadata expected;  // starting from {"old title", "old url"}
};

TEST(IcyMetadataTest, ParsesTexts) {
  const MetadataCase cases[] = {
      {"title and empty url", "StreamTitle='Artist - Song';StreamUrl='';", {"Artist - Song", ""}},
      {"url only", "StreamUrl='http://x.test/';", {"old title", "http://x.test/"}},
      {"any letter case", "streamtitle='lower';STREAMURL='UP';", {"lower", "UP"}},
      {"semicolon inside quotes", "StreamTitle='A;B';", {"A;B", "old url"}},
      {"quote inside value", "StreamTitle='It's Rock';", {"It's Rock", "old url"}},
      {"blank before key", " StreamTitle='Spaced';", {"Spaced", "old url"}},
      {"later overwrites earlier", "StreamTitle='One';StreamTitle='Two';", {"Two", "old url"}},
      {"unknown keys ignored", "StreamNext='x';;;StreamTitle='T'", {"T", "old url"}},
      {"empty text", "", {"old title", "old url"}},
      {"no closing quote", "StreamTitle='Open", {"Open", "old url"}},
      {"empty title", "StreamTitle='';", {"", "old url"}},
      {"windows-1252 title", "StreamTitle='Caf\xE9';", {"Caf\xC3\xA9", "old url"}},
      {"text after NUL ignored",
       std::string("StreamTitle='A';\0StreamUrl='B';", 31),
       {"A", "old url"}},
  };
  for (const MetadataCase& c : cases) {
    SCOPED_TRACE(c.name);
    IcyMetadata metadata{"old title", "old url"};
    ParseIcyMetadata(metadata, c.text);
    EXPECT_EQ(metadata.stream_title, c.expected.stream_title);
    EXPECT_EQ(metadata.stream_url, c.expected.stream_url);
  }
}

TEST(IcyMetadataTest, LongValuesAreCutToWholeCharacters) {
  const struct {
    std::string name;
    std::string value;
    std::string expected;
  } cases[] = {
      {"ascii", std::string(600, 'a'), std::string(511, 'a')},
      {"exactly 511", std::string(511, 'b'), std::string(511, 'b')},
      // 2-byte characters: 511 of them, never half of one.
      {"utf-8",
       [] {
         std::string s;
         for (int i = 0; i < 600; ++i)
           s += "\xC3\xA9";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 511; ++i)
           s += "\xC3\xA9";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IcyMetadata metadata;
    ParseIcyMetadata(metadata, "StreamTitle='" + c.value + "';");
    EXPECT_EQ(metadata.stream_title, c.expected);
  }
}

}  // namespace
}  // namespace kestrune
