/*
 * Checks the entity table and lookup, then the text rewriting that turns named references into
 * decimal ones. The first two tests exercise the table and the lookup directly; the other two see
 * them only through RewriteEntities, whose output must leave unknown names and existing numeric
 * references untouched.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "directory/html_entities.h"

namespace kestrune {
namespace {

TEST(HtmlEntitiesTest, TableHoldsTheHtml401SetOnce) {
  const auto entities = HtmlEntities();
  EXPECT_EQ(entities.size(), 252u);
  std::set<std::string_view> names;
  for (const HtmlEntity& entity : entities) {
    // insert() reports false in second when the name is already in the set, so a duplicate row
    // fails here with its name.
    EXPECT_TRUE(names.insert(entity.name).second) << "twice: " << entity.name;
    EXPECT_EQ(LookupHtmlEntity(entity.name), entity.code_point) << entity.name;
  }
}

TEST(HtmlEntitiesTest, LookupHonoursLetterCase) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> expected;
  };
  // An empty {} means no result is expected. "Euro" and "AMP" differ from listed names only in
  // case, so a lookup that folds case would fail on them.
  const Case cases[] = {
      {"nbsp", 160},     {"eacute", 233}, {"Eacute", 201}, {"agrave", 224}, {"Agrave", 192},
      {"euro", 8364},    {"Euro", {}},    {"quot", 34},    {"amp", 38},     {"lt", 60},
      {"gt", 62},        {"apos", {}},    {"yuml", 255},   {"Yuml", 376},   {"diams", 9830},
      {"thetasym", 977}, {"A", {}},       {"", {}},        {"AMP", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookupHtmlEntity(c.name), c.expected) << c.name;
  }
}

TEST(HtmlEntitiesTest, Rewriting) {
  struct Case {
    // std::string rather than const char*, so the last row can carry an embedded NUL; its explicit
    // length of 8 counts that byte.
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Caf&eacute; &amp; bar", "Caf&#233; &#38; bar"},
      {"&euro;5", "&#8364;5"},
      {"&Euro;5", "&Euro;5"},
      {"&A;", "&A;"},
      {"no semicolon & here", "no semicolon & here"},
      {"&#233; &#x41; &apos;", "&#233; &#x41; &apos;"},
      // The candidate runs to the first ";", so a lone "&" before a known name stays and the
      // name after it is still rewritten.
      {"a & b &nbsp;", "a & b &#160;"},
      {"&&amp;", "&&#38;"},
      {"&amp", "&amp"},
      {"&;", "&;"},
      {"&lt;&gt;&quot;", "&#60;&#62;&#34;"},
      {"", ""},
      {std::string("x\0&amp;y", 8), std::string("x\0&#38;y", 8)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RewriteEntities(c.in), c.out) << c.in;
  }
}

TEST(HtmlEntitiesTest, LongCandidatesAreNotLookedUp) {
  // 63 bytes are still looked up (and unknown here); 64 are not, whatever they are.
  const std::string name63(63, 'a');
  // The trailing "&amp;" shows that rewriting carries on after an unknown name.
  EXPECT_EQ(RewriteEntities("&" + name63 + ";&amp;"), "&" + name63 + ";&#38;");
  const std::string name64(64, 'b');
  EXPECT_EQ(RewriteEntities("&" + name64 + ";"), "&" + name64 + ";");
}

}  // namespace
}  // namespace kestrune
