/*
 * Runs the directory answer parsers on literal answers and compares what they return, with no
 * network. AnswerToDocument comes first, since the later parsers fail on the same malformed input
 * it refuses. The remaining tests take the identity, genres, search, lookup and news answers in
 * turn. Throughout, a well-formed answer with nothing in it is told apart from a malformed one:
 * the first gives an empty result or none by rule, the second a failure. RewriteEntities is called
 * explicitly where a test needs named entities, because the parsers do not apply it themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "directory/answer_parsers.h"
#include "directory/html_entities.h"

namespace kestrune {
namespace {

TEST(AnswerToDocumentTest, StartsAtTheDeclaration) {
  struct Case {
    std::string answer;
    bool loads;
    // Compared only when the answer loads, so the refused rows leave it empty.
    const char* id;
  };
  // The NUL row needs its explicit length of 23: 17 characters of XML, the NUL and five of junk. A
  // plain literal would end at the NUL and test nothing. Text after a NUL is ignored, while the
  // junk directly after the root in the row above it makes the answer fail.
  const Case cases[] = {
      {"\r\n\r\nNotice: server busy\n<?xml version=\"1.0\"?><r><id>A</id></r>", true, "A"},
      {"<r><id>B</id></r>", true, "B"},
      {"<?xml version=\"1.0\"?><r><id>C</id></r>trailing <junk", false, ""},
      {std::string("<r><id>D</id></r>\0<junk", 23), true, "D"},
      {"not xml at all", false, ""},
      {"", false, ""},
      // A Latin-1 answer is read as Windows-1252.
      {"<r><id>Caf\xE9</id></r>", true, "Caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    const std::optional<XmlDocument> document = AnswerToDocument(c.answer);
    // The assertion ends the test on a mismatch, so the document below is read only when there is
    // one.
    ASSERT_EQ(document.has_value(), c.loads) << c.answer;
    if (c.loads) {
      EXPECT_EQ(document->ElementsByTagName("id").at(0).Text(), c.id);
    }
  }
}

// XML itself defines &amp; but neither &eacute; nor &euro;, so without the rewriting this answer
// would not parse. The expected bytes are the UTF-8 forms of U+00E9 and U+20AC.
TEST(AnswerToDocumentTest, RewrittenEntitiesReachTheParser) {
  const std::string answer = RewriteEntities("<r><n>Caf&eacute; &amp; &euro;</n></r>");
  const std::optional<XmlDocument> document = AnswerToDocument(answer);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->ElementsByTagName("n").at(0).Text(), "Caf\xC3\xA9 & \xE2\x82\xAC");
}

// A character reference to a character XML does not allow makes the answer malformed, so every
// request fails on it (and its bytes never reach the settings).
TEST(AnswerToDocumentTest, IllegalCharacterReferencesFailEveryParser) {
  // In order: a surrogate, the first value past the Unicode range, two control characters
  // including NUL, and a noncharacter.
  for (const std::string reference : {"&#xD800;", "&#x110000;", "&#1;", "&#0;", "&#xFFFF;"}) {
    const std::string text = "Caf&eacute; " + reference;
    // Wraps the bad text in the element the parser under test looks for, so a parser that
    // tolerated the reference would have something to return and the expectation would fail.
    const auto answer = [&](const std::string& element, const std::string& extra = "") {
      return RewriteEntities("<?xml version=\"1.0\"?><r><" + element + ">" + text + "</" + element +
                             ">" + extra + "</r>");
    };
    EXPECT_FALSE(AnswerToDocument(answer("id"))) << reference;
    EXPECT_FALSE(ParseIdentityAnswer(answer("id"))) << reference;
    EXPECT_FALSE(ParseGenresAnswer(answer("genre"))) << reference;
    EXPECT_FALSE(ParseNewsAnswer(answer("news"))) << reference;
    // The extra station is well formed, which shows that one bad reference refuses the whole
    // answer and not just the element holding it.
    EXPECT_FALSE(ParseLookupAnswer(answer("station", "<station><name>x</name></station>")))
        << reference;
    StationList list;
    EXPECT_FALSE(ParseSearchAnswer(
        RewriteEntities("<r><station><name>" + text + "</name><url>a/</url></station></r>"), list))
        << reference;
    // A refused search answer must leave the caller's list untouched, here still empty.
    EXPECT_EQ(list.Count(), 0u);
  }
  // The same answers with a legal reference in its place are read.
  const std::optional<std::string> identity =
      ParseIdentityAnswer(RewriteEntities("<r><id>Caf&eacute; &#x10FFFF;</id></r>"));
  // U+10FFFF is the last legal code point, directly below the refused &#x110000; above.
  EXPECT_EQ(identity, "Caf\xC3\xA9 \xF4\x8F\xBF\xBF");
}

// The first id wins and is trimmed at both ends, with inner blanks kept. A blank id gives an empty
// identity, a missing one gives none. 127 characters pass and 128 fail; 126 letters and two spaces
// make 128 and fail too, although trimming would leave 126.
TEST(IdentityAnswerTest, Rules) {
  struct Case {
    std::string answer;
    std::optional<std::string> identity;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><r><id>KS123</id></r>", "KS123"},
      {"<r><id>\n\t  KS 7 \r\n</id></r>", "KS 7"},
      {"<r><id>first</id><id>second</id></r>", "first"},
      {"<r><id>   </id></r>", ""},
      {"<r><id></id></r>", ""},
      {"<r><ident>x</ident></r>", std::nullopt},
      {"<r><id>" + std::string(127, 'x') + "</id></r>", std::string(127, 'x')},
      {"<r><id>" + std::string(128, 'x') + "</id></r>", std::nullopt},
      // The limit counts characters before trimming.
      {"<r><id>" + std::string(126, 'x') + "  </id></r>", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIdentityAnswer(c.answer), c.identity) << c.answer;
  }
}

TEST(GenresAnswerTest, SkipsEmptyTexts) {
  std::optional<GenreList> genres = ParseGenresAnswer(
      "<genres><genre>Rock</genre><genre>Jazz</genre><genre></genre><genre>Pop</genre>"
      "<genre>Top 40</genre></genres>");
  ASSERT_TRUE(genres);
  // Capacity follows the five genre elements, Count the four that hold text.
  EXPECT_EQ(genres->Capacity(), 5);
  EXPECT_EQ(genres->Count(), 4);
  for (const char* expected : {"Rock", "Jazz", "Pop", "Top 40"}) {
    EXPECT_EQ(genres->Next(), expected);
  }
  // Past the last genre the cursor yields none until ResetCursor takes it back to the first.
  EXPECT_EQ(genres->Next(), std::nullopt);
  genres->ResetCursor();
  EXPECT_EQ(genres->Next(), "Rock");
  // The empty genre kept its slot free; beyond that the list is full.
  EXPECT_TRUE(genres->Add("more"));
  EXPECT_FALSE(genres->Add("again"));
  EXPECT_TRUE(ParseGenresAnswer("<genres/>"));
  EXPECT_EQ(ParseGenresAnswer("<genres/>")->Count(), 0);
  EXPECT_FALSE(ParseGenresAnswer("<genres>"));
}

TEST(SearchAnswerTest, StationsThroughTheListAdd) {
  StationList list;
  ASSERT_TRUE(ParseSearchAnswer(
      "<stations>"
      "<station><name>One</name><url>http://one.example:8000/live</url><genre>Rock</genre>"
      "<web>w</web><phone>p</phone><email>e</email><bitrate> 128kbps</bitrate>"
      "<reliability>-5</reliability><rating>7</rating><server>shoutcast</server>"
      "<extra>x</extra></station>"
      "<station><name>Two</name><url>two.example/</url><server>Icecast</server>"
      "<name>Two later</name></station>"
      "<station><name>Dup</name><url>ONE.example:8000/live</url></station>"
      "<station/>"
      "</stations>",
      list));
  ASSERT_EQ(list.Count(), 3u);
  const StationRecord& one = *list.At(0);
  EXPECT_EQ(one.name(), "One");
  EXPECT_EQ(one.url(), "one.example:8000/live");
  EXPECT_EQ(one.genre(), "Rock");
  EXPECT_EQ(one.web(), "w");
  EXPECT_EQ(one.phone(), "p");
  EXPECT_EQ(one.email(), "e");
  // Read from " 128kbps": the leading blank and the trailing letters do not matter.
  EXPECT_EQ(one.bitrate(), 128);
  // Reliability and rating are taken as written, without clamping to a range.
  EXPECT_EQ(one.reliability(), -5);
  EXPECT_EQ(one.rating(), 7);
  EXPECT_TRUE(one.shoutcast());
  // When a child element is repeated, the later text replaces the earlier.
  EXPECT_EQ(list.At(1)->name(), "Two later");
  EXPECT_FALSE(list.At(1)->shoutcast());
  const StationRecord& empty = *list.At(2);
  EXPECT_EQ(empty.name(), std::nullopt);
  EXPECT_EQ(empty.url(), std::nullopt);
  EXPECT_EQ(empty.bitrate(), 0);

  StationList none;
  EXPECT_TRUE(ParseSearchAnswer("<stations/>", none));
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_FALSE(ParseSearchAnswer("<stations><station>", none));
  EXPECT_EQ(none.Count(), 0u);
}

// Only the first station counts, and element names and the server value match in any case. An
// empty name is kept as "" while an empty number is none. Once a server element says shoutcast, a
// later one does not undo it. A station holding only text gives an update with nothing set; one
// with no content gives no update.
TEST(LookupAnswerTest, Rules) {
  struct Case {
    const char* answer;
    std::optional<StationUpdate> update;
  };
  const Case cases[] = {
      {"<r><station><name>New</name><bitrate>64</bitrate></station></r>",
       StationUpdate{"New", std::nullopt, 64, std::nullopt, std::nullopt, false}},
      {"<r><station><NAME></NAME><Genre>Jazz</Genre><server>shoutcast</server></station></r>",
       StationUpdate{"", "Jazz", std::nullopt, std::nullopt, std::nullopt, true}},
      {"<r><station><rating>-3</rating><reliability></reliability><url>u</url></station>"
       "<station><name>Second</name></station></r>",
       StationUpdate{std::nullopt, std::nullopt, std::nullopt, std::nullopt, -3, false}},
      {"<r><station><server>SHOUTcast</server><server>other</server></station></r>",
       StationUpdate{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}},
      {"<r><station>text only</station></r>", StationUpdate{}},
      {"<r><station></station></r>", std::nullopt},
      {"<r><station/></r>", std::nullopt},
      {"<r><stations/></r>", std::nullopt},
      {"<r><station>", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLookupAnswer(c.answer), c.update) << c.answer;
  }
}

TEST(LookupAnswerTest, UpdateChangesOnlyWhatTheAnswerHeld) {
  StationFields fields;
  fields.name = "Old";
  fields.url = "old.example/";
  fields.genre = "Blues";
  fields.web = "web";
  fields.reliability = 4;
  fields.rating = 9;
  fields.shoutcast = true;
  StationRecord record(fields);
  ApplyStationUpdate(record, *ParseLookupAnswer("<r><station><name>New</name><bitrate>64</bitrate>"
                                                "<url>other/</url><web>w2</web></station></r>"));
  EXPECT_EQ(record.name(), "New");
  EXPECT_EQ(record.genre(), "Blues");
  EXPECT_EQ(record.url(), "old.example/");
  EXPECT_EQ(record.web(), "web");
  EXPECT_EQ(record.bitrate(), 64);
  EXPECT_EQ(record.reliability(), 4);
  EXPECT_EQ(record.rating(), 9);
  // The exception to the rule: shoutcast is a plain flag in the update, so an answer without a
  // server element clears it.
  EXPECT_FALSE(record.shoutcast());

  // An empty name in the answer must not wipe the name the record already has.
  ApplyStationUpdate(record, *ParseLookupAnswer("<r><station><name/></station></r>"));
  EXPECT_EQ(record.name(), "New");
}

TEST(NewsAnswerTest, ListGrowsAndSkipsEmptyTexts) {
  std::string answer = "<newslist>";
  // 25 items exceed the initial capacity of 20, so the list has to grow while the answer is
  // parsed.
  for (int i = 0; i < 25; ++i) {
    answer += "<news>item " + std::to_string(i) + "</news>";
  }
  answer += "</newslist>";
  const std::optional<NewsList> news = ParseNewsAnswer(answer);
  ASSERT_TRUE(news);
  EXPECT_EQ(news->Count(), 25);
  EXPECT_EQ(news->Capacity(), 40);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(news->Item(i), "item " + std::to_string(i));
  }
  // An index outside the list, on either side, reads as empty text.
  EXPECT_EQ(news->Item(-1), "");
  EXPECT_EQ(news->Item(25), "");

  const std::optional<NewsList> three =
      ParseNewsAnswer("<n><news>a</news><news></news><news>c</news></n>");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->Count(), 2);
  // The empty item takes no slot, so "c" moves up to index 1.
  EXPECT_EQ(three->Item(1), "c");
  EXPECT_EQ(ParseNewsAnswer("<n/>")->Count(), 0);
  EXPECT_FALSE(ParseNewsAnswer("<n>"));
}

// A full list of 20 does not grow yet; the 21st item takes the capacity to 40.
TEST(NewsListTest, CapacityStepsAt21) {
  NewsList list;
  EXPECT_EQ(list.Capacity(), 20);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(list.Add("x"));
  }
  EXPECT_EQ(list.Capacity(), 20);
  ASSERT_TRUE(list.Add("x"));
  EXPECT_EQ(list.Capacity(), 40);
}

}  // namespace
}  // namespace kestrune
