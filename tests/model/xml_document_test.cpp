#include "model/xml_document.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(XmlDocumentTest, QueriesInDocumentOrder) {
  XmlDocument document;
  ASSERT_TRUE(document.Load(
      "<?xml version=\"1.0\"?><r><station a=\"1\"><name>One <b>bold</b> &amp; more</name>"
      "</station><x><station><name>Two</name></station></x></r>"));
  const auto stations = document.ElementsByTagName("station");
  ASSERT_EQ(stations.size(), 2u);
  EXPECT_EQ(stations[0].Attribute("a"), "1");
  EXPECT_FALSE(stations[0].Attribute("b").has_value());
  EXPECT_EQ(stations[0].Text(), "One bold & more");
  EXPECT_EQ(stations[1].Parent().Name(), "x");
  EXPECT_EQ(document.DocumentElement().Name(), "r");
  EXPECT_FALSE(document.DocumentElement().Parent());
  EXPECT_TRUE(document.ElementsByTagName("STATION").empty()) << "names match exactly";
  const auto children = document.DocumentElement().Children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[1].Name(), "x");
}

TEST(XmlDocumentTest, MalformedTextGivesNoElements) {
  XmlDocument document;
  ASSERT_TRUE(document.Load("<a><b/></a>"));
  EXPECT_FALSE(document.Load("<a><b></a>"));
  EXPECT_TRUE(document.ElementsByTagName("b").empty());
  EXPECT_FALSE(document.DocumentElement());
  EXPECT_EQ(XmlElement().Text(), "");
}

TEST(XmlDocumentTest, DoctypeEntitiesAreNotExpanded) {
  XmlDocument document;
  ASSERT_TRUE(document.Load(
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"));
  EXPECT_EQ(document.DocumentElement().Text(), "&x;") << "left as it stands, never fetched";
}

TEST(XmlDocumentTest, BuildsAndSerialises) {
  XmlDocument document;
  XmlElement root = document.CreateRoot("kestrune");
  XmlElement keep = root.AppendChild("keep");
  keep.SetText("a < b");
  XmlElement drop = root.AppendChild("drop");
  EXPECT_TRUE(root.RemoveChild(drop));
  const std::string text = document.ToString();
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;

  XmlDocument again;
  ASSERT_TRUE(again.Load(text));
  EXPECT_EQ(again.ElementsByTagName("keep").at(0).Text(), "a < b");
  EXPECT_TRUE(again.ElementsByTagName("drop").empty());
}

TEST(XmlDocumentTest, DeepNestingDoesNotOverflow) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < 200000; ++i) text += "</a>";
  XmlDocument document;
  ASSERT_TRUE(document.Load(text));
  EXPECT_EQ(document.ElementsByTagName("a").size(), 200000u);
  EXPECT_EQ(document.DocumentElement().Text(), "x");
}

}  // namespace
}  // namespace kestrune
