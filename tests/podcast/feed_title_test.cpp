// The channel title of a feed answer: where the document starts and ends, which title counts,
// and what an answer that is no document gives.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text_convert.h"
#include "podcast/feed_title.h"

namespace kestrune {
namespace {

struct TitleCase {
  const char* name;
  std::string answer;
  std::optional<std::string> title;  // none: the feed keeps its name
};

std::string Rss(const std::string& channel) {
  return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel>" + channel + "</channel></rss>";
}

TEST(ChannelTitleOf, Table) {
  const TitleCase cases[] = {
      {"channel title", Rss("<title>Point of Inquiry</title>"), "Point of Inquiry"},
      {"item title first",
       Rss("<item><title>Letter from the Andes</title></item><title>From Our Own "
           "Correspondent</title>"),
       "From Our Own Correspondent"},
      {"first channel title wins", Rss("<title>One</title><title>Two</title>"), "One"},
      {"no channel title", Rss("<link>x</link><item><title>Item</title></item>"), ""},
      {"empty channel title", Rss("<title></title>"), ""},
      {"parent name is exact", "<rss><Channel><title>A</title></Channel></rss>", ""},
      {"no channel at all", "<html><head><title>Feed moved</title></head></html>", ""},
      {"indentation around the title", Rss("<title>\n    Point of Inquiry\n  </title>"),
       "Point of Inquiry"},
      {"CDATA", Rss("<title><![CDATA[ A & B ]]></title>"), "A & B"},
      {"blanks inside stay", Rss("<title>A  \t B</title>"), "A  \t B"},
      {"text of every descendant", Rss("<title>A <b>bold</b> move</title>"), "A bold move"},
      {"bytes before the declaration",
       "\r\n\r\n<!-- cms -->\r\nNotice: undefined index\r\n" + Rss("<title>After</title>"),
       "After"},
      {"no declaration is read whole", "<rss><channel><title>Whole</title></channel></rss>",
       "Whole"},
      {"no declaration and junk first",
       "Notice: x\r\n<rss><channel><title>A</title></channel></rss>", std::nullopt},
      {"text after the document", Rss("<title>A</title>") + "\r\nWarning: x", std::nullopt},
      {"two top elements", Rss("<title>A</title>") + "<rss/>", std::nullopt},
      {"blanks and a comment after the document", Rss("<title>A</title>") + "\r\n<!-- x -->\n",
       "A"},
      {"not well-formed", "<html><head><meta charset=\"utf-8\"><title>Moved</title></head>",
       std::nullopt},
      {"cut short", Rss("<title>Cut</title>").substr(0, 50), std::nullopt},
      {"empty answer", "", std::nullopt},
      {"a zero byte ends the document",
       Rss("<title>Kept</title>") + std::string(1, '\0') + "<broken", "Kept"},
      {"numeric references", Rss("<title>Caf&#233; &#38; Culture&#160;Weekly</title>"),
       "Caf\xC3\xA9 & Culture\xC2\xA0Weekly"},
      {"Latin-1 bytes read as Windows-1252", Rss("<title>Caf\xE9 \x96 Bar</title>"),
       "Caf\xC3\xA9 \xE2\x80\x93 Bar"},
      {"UTF-8 kept", Rss("<title>Sigur R\xC3\xB3s</title>"), "Sigur R\xC3\xB3s"},
  };
  for (const TitleCase& c : cases) {
    EXPECT_EQ(ChannelTitleOf(c.answer), c.title) << c.name;
  }
}

// A character reference may name a code point that UTF-8 cannot carry; the title stays text.
TEST(ChannelTitleOf, ReferencesToSurrogatesBecomeReplacementCharacters) {
  const std::optional<std::string> title = ChannelTitleOf(Rss("<title>a&#xD800;b</title>"));
  ASSERT_TRUE(title.has_value());
  EXPECT_TRUE(IsValidUtf8(*title)) << *title;
  EXPECT_EQ(title->front(), 'a');
  EXPECT_EQ(title->back(), 'b');
  EXPECT_NE(title->find("\xEF\xBF\xBD"), std::string::npos);
}

}  // namespace
}  // namespace kestrune
