/*
 * Tests XmlDocument and XmlElement from both sides: parsing text into elements that can be
 * queried, and building a tree that ToString() writes out. The writing tests load their output
 * into a second document, so they check what a reader gets back rather than the exact form of the
 * escapes. Load decides whether a text is well-formed, and after a failure the document has no
 * root. The tables cover the characters XML permits, the replacement of those it does not, and
 * line ends that a parser would otherwise change.
 */
#include "model/xml_document.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_convert.h"

namespace kestrune {
namespace {

TEST(XmlDocumentTest, QueriesInDocumentOrder) {
  XmlDocument document;
  ASSERT_TRUE(document.Load(
      "<?xml version=\"1.0\"?><r><station a=\"1\"><name>One <b>bold</b> &amp; more</name>"
      "</station><x><station><name>Two</name></station></x></r>"));
  // The search covers all depths: the second station sits inside `x`, not directly under the root.
  const auto stations = document.ElementsByTagName("station");
  ASSERT_EQ(stations.size(), 2u);
  EXPECT_EQ(stations[0].Attribute("a"), "1");
  EXPECT_FALSE(stations[0].Attribute("b").has_value());
  // Text() joins the text of nested elements too: "One ", "bold" and " & more", with the entity
  // already resolved.
  EXPECT_EQ(stations[0].Text(), "One bold & more");
  EXPECT_EQ(stations[1].Parent().Name(), "x");
  EXPECT_EQ(document.DocumentElement().Name(), "r");
  // The root has no parent element, and this shows as an element that tests false.
  EXPECT_FALSE(document.DocumentElement().Parent());
  EXPECT_TRUE(document.ElementsByTagName("STATION").empty()) << "names match exactly";
  // Only direct children are listed, so the station inside `x` is not among them.
  const auto children = document.DocumentElement().Children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[1].Name(), "x");
}

TEST(XmlDocumentTest, MalformedTextGivesNoElements) {
  XmlDocument document;
  // A successful load comes first so that the failing one has a tree to discard. Without it, the
  // empty results below would not show that the old elements are gone.
  ASSERT_TRUE(document.Load("<a><b/></a>"));
  EXPECT_FALSE(document.Load("<a><b></a>"));
  EXPECT_TRUE(document.ElementsByTagName("b").empty());
  EXPECT_FALSE(document.DocumentElement());
  // An element that refers to nothing can still be asked for its text and gives an empty string.
  EXPECT_EQ(XmlElement().Text(), "");
}

TEST(XmlDocumentTest, DoctypeEntitiesAreNotExpanded) {
  XmlDocument document;
  ASSERT_TRUE(document.Load("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"));
  EXPECT_EQ(document.DocumentElement().Text(), "&x;") << "left as it stands, never fetched";
}

TEST(XmlDocumentTest, BuildsAndSerialises) {
  XmlDocument document;
  XmlElement root = document.CreateRoot("kestrune");
  XmlElement keep = root.AppendChild("keep");
  // SetText takes plain text, not markup. The `<` has to be escaped on writing, or the second
  // document would fail to load.
  keep.SetText("a < b");
  XmlElement drop = root.AppendChild("drop");
  EXPECT_TRUE(root.RemoveChild(drop));
  const std::string text = document.ToString();
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the prefix; a text without it gives npos.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;

  XmlDocument again;
  ASSERT_TRUE(again.Load(text));
  EXPECT_EQ(again.ElementsByTagName("keep").at(0).Text(), "a < b");
  EXPECT_TRUE(again.ElementsByTagName("drop").empty());
}

// Only characters XML allows may occur, as they are or as character references; anything else
// makes the text malformed, so no code point that UTF-8 cannot carry ever reaches a caller.
TEST(XmlDocumentTest, OnlyCharactersXmlAllows) {
  struct Case {
    const char* text;
    bool well_formed;
    const char* name;  // the text of `n` when well-formed
  };
  // Limits appear in hexadecimal and decimal, since both forms need the same check: 55296 is
  // 0xD800 and 1114112 is 0x110000. The number 4294967361 is 2^32 + 65, so it must be refused
  // before it can be cut down to 65. The accepted rows sit right at the edges, such as U+D7FF and
  // U+E000 on either side of the surrogates.
  const Case cases[] = {
      {"<r><n>&#xD800;</n></r>", false, ""},
      {"<r><n>&#xdfff;</n></r>", false, ""},
      {"<r><n>&#55296;</n></r>", false, ""},
      {"<r><n>&#x110000;</n></r>", false, ""},
      {"<r><n>&#1114112;</n></r>", false, ""},
      {"<r><n>&#4294967361;</n></r>", false, ""},  // wraps round to 'A' in 32 bits
      {"<r><n>&#1;</n></r>", false, ""},
      {"<r><n>&#0;</n></r>", false, ""},
      {"<r><n>&#x1F;</n></r>", false, ""},
      {"<r><n>&#xFFFE;</n></r>", false, ""},
      {"<r><n a='&#xD800;'>x</n></r>", false, ""},
      {"<r><n>a</n>&#xD800;</r>", false, ""},
      {"<r><n>a\x01b</n></r>", false, ""},
      {"<r><n>\x0B</n></r>", false, ""},
      {"<r><n>\xEF\xBF\xBE</n></r>", false, ""},
      {"<r><!-- \x1F --><n>x</n></r>", false, ""},
      {"<r><n>\xED\xA0\x80</n></r>", false, ""},  // a surrogate written out is no UTF-8
      {"<r><n>&#9;&#10;&#13;&#32;</n></r>", true, "\t\n\r "},
      {"<r><n>&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;</n></r>", true,
       "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"<r><n>&#00065;&#x0041;</n></r>", true, "AA"},
      // Not references at all, so left as text; and none is read inside comments or CDATA.
      {"<r><n>&#; &#x; &#X41; &#12</n></r>", true, "&#; &#x; &#X41; &#12"},
      {"<r><!-- &#1; --><n><![CDATA[&#xD800;]]></n></r>", true, "&#xD800;"},
  };
  for (const Case& c : cases) {
    XmlDocument document;
    EXPECT_EQ(document.Load(c.text), c.well_formed) << c.text;
    if (c.well_formed) {
      const std::vector<XmlElement> names = document.ElementsByTagName("n");
      ASSERT_EQ(names.size(), 1u) << c.text;
      EXPECT_EQ(names[0].Text(), c.name) << c.text;
      EXPECT_TRUE(IsValidUtf8(names[0].Text())) << c.text;
    } else {
      // A refused text must leave no partial tree, even when the bad character comes after
      // complete elements.
      EXPECT_FALSE(document.DocumentElement()) << c.text;
    }
  }
}

// An XML parser turns a raw "\r\n" or a lone "\r" into "\n". A carriage return therefore survives
// only if it is written as a character reference. The text " \r\n " also shows that content made
// only of white space is not dropped.
TEST(XmlDocumentTest, TextsSurviveWritingAndReading) {
  const std::string texts[] = {
      "news one\r\n\r\nnews two\r\n\r\n", "\r", "a\rb\r", " \r\n ", "\t tab", "<&>\"'",
  };
  for (const std::string& text : texts) {
    XmlDocument document;
    XmlElement root = document.CreateRoot("r");
    root.AppendChild("n").SetText(text);
    XmlDocument again;
    ASSERT_TRUE(again.Load(document.ToString())) << document.ToString();
    ASSERT_EQ(again.ElementsByTagName("n").size(), 1u);
    EXPECT_EQ(again.ElementsByTagName("n")[0].Text(), text) << document.ToString();
  }
}

// What XML cannot hold is written so that the document can still be read.
TEST(XmlDocumentTest, TextsXmlCannotHoldAreWrittenReadably) {
  struct Case {
    std::string text;
    std::string read;
  };
  // Each forbidden character becomes one U+FFFD, the bytes EF BF BD, so the first row gets three
  // of them. Literals are split because a hex escape takes in every hex digit that follows, and
  // `b` is one. The text with a zero byte needs its length of 3, or it would end after the `a`.
  const Case cases[] = {
      {"a\x01"
       "b\x1F\xEF\xBF\xBF",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},
      {"Caf\xE9", "Caf\xC3\xA9"},  // not UTF-8: read as Windows-1252
  };
  for (const Case& c : cases) {
    XmlDocument document;
    document.CreateRoot("r").AppendChild("n").SetText(c.text);
    XmlDocument again;
    ASSERT_TRUE(again.Load(document.ToString())) << document.ToString();
    EXPECT_EQ(again.ElementsByTagName("n").at(0).Text(), c.read);
  }
}

// One stack frame per level would exhaust the stack at 200000 levels, so parsing, searching and
// collecting text all have to cope with this depth. So does the destruction of the document when
// the test ends.
TEST(XmlDocumentTest, DeepNestingDoesNotOverflow) {
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += "<a>";
  text += "x";
  for (int i = 0; i < 200000; ++i)
    text += "</a>";
  XmlDocument document;
  ASSERT_TRUE(document.Load(text));
  EXPECT_EQ(document.ElementsByTagName("a").size(), 200000u);
  EXPECT_EQ(document.DocumentElement().Text(), "x");
}

}  // namespace
}  // namespace kestrune
