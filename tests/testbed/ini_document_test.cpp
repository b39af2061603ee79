#include "ini_document.h"

#include <gtest/gtest.h>

namespace kestrune::testbed {
namespace {

TEST(IniDocumentTest, SectionsKeysAndRepeatedValues) {
  IniDocument doc = ParseIni(
      "# comment\n"
      "[server]\n"
      "port = 8000\r\n"
      "; another comment\n"
      "[station /quirk/404]\n"
      "title=A;B\n"
      "title=  second  \n"
      "empty=\n");
  ASSERT_TRUE(doc) << doc.error;
  ASSERT_EQ(doc.sections.size(), 3u);
  EXPECT_EQ(doc.sections[1].name, "server");
  ASSERT_NE(doc.sections[1].Find("port"), nullptr);
  EXPECT_EQ(*doc.sections[1].Find("port"), "8000");
  EXPECT_EQ(doc.sections[2].name, "station");
  EXPECT_EQ(doc.sections[2].argument, "/quirk/404");
  EXPECT_EQ(doc.sections[2].FindAll("title"), (std::vector<std::string>{"A;B", "second"}));
  EXPECT_EQ(*doc.sections[2].Find("title"), "second");
  EXPECT_EQ(*doc.sections[2].Find("empty"), "");
  EXPECT_EQ(doc.sections[2].Find("missing"), nullptr);
}

TEST(IniDocumentTest, EscapesInValues) {
  struct Case {
    const char* value;
    std::string expected;
  };
  const Case cases[] = {
      {"a\\r\\nb", "a\r\nb"},       {"tab\\there", "tab\there"},  {"back\\\\slash", "back\\slash"},
      {"unknown\\q", "unknown\\q"}, {"trailing\\", "trailing\\"},
  };
  for (const Case& c : cases) {
    IniDocument doc = ParseIni(std::string("[s]\nk=") + c.value + "\n");
    ASSERT_TRUE(doc) << c.value;
    EXPECT_EQ(*doc.sections[1].Find("k"), c.expected) << c.value;
  }
}

TEST(IniDocumentTest, MalformedLinesFailWithTheirLineNumber) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"[server\nport=1\n", 1},
      {"[s]\nport 8000\n", 2},
      {"[s]\nk=v\n\n=value\n", 4},
  };
  for (const Case& c : cases) {
    IniDocument doc = ParseIni(c.text);
    EXPECT_FALSE(doc) << c.text;
    EXPECT_EQ(doc.error_line, c.line) << c.text;
  }
}

}  // namespace
}  // namespace kestrune::testbed
