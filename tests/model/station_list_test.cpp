/*
 * Checks how StationList compares addresses, grows, removes and finds stations, how StationRecord
 * edits its texts, and how the text helpers read numbers and recognise a server name. The list
 * tests build their input with Station() or a bare StationFields, pass it to Add and read the
 * result back through At(). The filling test also holds FindByUrl and FindHeld against
 * FindByWalking, a plain linear search, so the list's own lookup is judged by an independent
 * answer. Each test makes its own list or record, so the tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/station_list.h"
#include "model/station_text.h"
#include "platform/text_convert.h"

namespace kestrune {
namespace {

// Sets only name and url; the other fields keep their defaults, which is why a record built from
// this has no genre.
StationFields Station(std::string url, std::string name = "Station") {
  StationFields fields;
  fields.name = std::move(name);
  fields.url = std::move(url);
  return fields;
}

TEST(StationListTest, NewListIsEmptyWithCapacity20) {
  StationList list;
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Capacity(), 20u);
  // Index 0 lies within the capacity of 20 yet gives null, so At() is bounded by the count and not
  // by the capacity.
  EXPECT_EQ(list.At(0), nullptr);
}

TEST(StationListTest, GrowsInStepsOf20KeepingOrder) {
  StationList list;
  for (int i = 0; i < 41; ++i) {
    ASSERT_TRUE(list.Add(Station("host" + std::to_string(i) + ":8000/")));
    // The 20th add (i = 19) still fits in 20, the 21st (i = 20) raises the capacity to 40 and the
    // 41st (i = 40) to 60. So 41 adds are the fewest that show the third step.
    const std::uint32_t expected = i < 20 ? 20 : (i < 40 ? 40 : 60);
    EXPECT_EQ(list.Capacity(), expected) << "after add number " << i + 1;
  }
  for (std::uint32_t i = 0; i < 41; ++i) {
    EXPECT_EQ(*list.At(i)->url(), "host" + std::to_string(i) + ":8000/");
  }
}

TEST(StationListTest, DuplicateRule) {
  struct Case {
    const char* held;
    const char* added;
    bool accepted;
  };
  const Case cases[] = {
      {"radio.example:8000/live", "RADIO.example:8000/LIVE", false},
      {"radio.example:8000/live", "http://radio.example:8000/live", false},
      {"http://radio.example/a", "radio.example/a", false},
      {"radio.example/a", "xyzhttp://radio.example/a", false},  // dropped up to the scheme
      {"radio.example/a", "HTTP://radio.example/a", true},      // scheme test is case-exact
      {"radio.example/a", "radio.example/b", true},
  };
  for (const Case& c : cases) {
    StationList list;
    ASSERT_TRUE(list.Add(Station(c.held)));
    EXPECT_EQ(list.Add(Station(c.added)), c.accepted) << c.held << " / " << c.added;
    EXPECT_EQ(list.Count(), c.accepted ? 2u : 1u);
  }
}

TEST(StationListTest, AbsentAddressesNeverMatch) {
  StationList list;
  StationFields no_url;
  no_url.name = "nameless";
  ASSERT_TRUE(list.Add(no_url));
  EXPECT_TRUE(list.Add(no_url)) << "an absent address is no duplicate";
  // Absent and empty are different states: this empty address is accepted beside two absent ones,
  // and only the second empty one is refused. The count is therefore 2 + 1 = 3.
  EXPECT_TRUE(list.Add(Station("")));
  EXPECT_FALSE(list.Add(Station(""))) << "two empty addresses are equal";
  EXPECT_EQ(list.Count(), 3u);
}

TEST(StationListTest, RecordDropsSchemeOnlyInExactCase) {
  EXPECT_EQ(*StationRecord(Station("http://a.example/x")).url(), "a.example/x");
  EXPECT_EQ(*StationRecord(Station("HTTP://a.example/x")).url(), "HTTP://a.example/x");
  StationList list;
  ASSERT_TRUE(list.Add(Station("a.example/x")));
  EXPECT_TRUE(list.ReplaceUrl(0, "http://b.example/y"));
  EXPECT_EQ(*list.At(0)->url(), "http://b.example/y") << "replacing keeps the text unchanged";
  EXPECT_FALSE(list.ReplaceUrl(0, "")) << "an empty text leaves the address";
  // The list holds one station, so index 1 is the first one out of range and is reported by false.
  EXPECT_FALSE(list.ReplaceUrl(1, "c.example/"));
}

// The first station holding `url` as the list compares addresses, by walking the list.
std::optional<std::uint32_t> FindByWalking(const StationList& list, const std::string& url) {
  const std::string reduced = ReduceStationAddress(url);
  for (std::uint32_t i = 0; i < list.Count(); ++i) {
    const OptionalText& held = list.At(i)->url();
    // Testing `held` first skips stations without an address and keeps an empty optional from
    // being dereferenced.
    if (held && EqualsIgnoreAsciiCase(*held, reduced)) {
      return i;
    }
  }
  return std::nullopt;
}

TEST(StationListTest, FillingKeepsOrderAndRefusesDuplicates) {
  // A list filled the way the settings are loaded: every fifth address repeats an earlier one
  // in other letters or with the scheme, and stays out; the rest keep their order.
  StationList list;
  std::vector<std::string> kept;
  for (int i = 0; i < 3000; ++i) {
    if (i % 5 == 4) {
      EXPECT_FALSE(list.Add(Station("http://HOST" + std::to_string(i - 2) + ".example/")));
      continue;
    }
    kept.push_back("host" + std::to_string(i) + ".example/");
    ASSERT_TRUE(list.Add(Station(kept.back())));
  }
  ASSERT_EQ(list.Count(), kept.size());
  for (std::uint32_t i = 0; i < list.Count(); ++i) {
    ASSERT_EQ(*list.At(i)->url(), kept[i]);
  }

  // Removing, replacing and clearing keep every lookup as a walk over the list would find it.
  ASSERT_TRUE(list.Remove(0));
  // With host0 gone and host4 never held, the list begins host1, host2, host3, host5, which puts
  // host5 at index 3. Removing index 100 as well shifts the stations far behind the ones checked
  // next.
  ASSERT_TRUE(list.Remove(100));
  ASSERT_EQ(*list.At(3)->url(), "host5.example/");
  // ReplaceUrl does not apply the duplicate rule of Add, so host7 now stands at indexes 3 and 5
  // and the lookup must report the lower one. Once index 3 is removed, the other holder moves from
  // 5 to 4.
  ASSERT_TRUE(list.ReplaceUrl(3, "host7.example/"));  // a second holder, made on purpose
  EXPECT_EQ(list.FindByUrl("host7.example/"), 3u);
  ASSERT_TRUE(list.Remove(3));  // the first of the two goes
  EXPECT_EQ(list.FindByUrl("host7.example/"), 4u);
  EXPECT_TRUE(list.Add(Station("host0.example/"))) << "a removed address may come back";
  for (const std::string& url :
       {std::string("host1.example/"), std::string("HOST7.example/"), std::string("host0.example/"),
        std::string("host102.example/"), std::string("http://host2998.example/"),
        std::string("host4.example/"), std::string("nowhere.example/")}) {
    EXPECT_EQ(list.FindByUrl(url), FindByWalking(list, url)) << url;
  }
  // FindHeld is asked for the exact stored text of each station, so every remaining entry is
  // checked, not just the samples above.
  for (std::uint32_t i = 0; i < list.Count(); ++i) {
    ASSERT_EQ(list.FindHeld(*list.At(i)->url()), FindByWalking(list, *list.At(i)->url()));
  }
  // Clearing must also make the lookup forget its addresses; otherwise host1 would still be found,
  // or refused as a duplicate when it is added again.
  list.Clear();
  EXPECT_FALSE(list.FindByUrl("host1.example/"));
  EXPECT_TRUE(list.Add(Station("host1.example/")));
}

TEST(StationListTest, RemoveAndClear) {
  StationList list;
  for (const char* url : {"a", "b", "c"}) {
    ASSERT_TRUE(list.Add(Station(url)));
  }
  EXPECT_TRUE(list.Remove(0));
  EXPECT_EQ(*list.At(0)->url(), "b");
  EXPECT_EQ(*list.At(1)->url(), "c");
  // Index 2 was valid while three stations were held; now it equals the count and is refused.
  EXPECT_FALSE(list.Remove(2));
  EXPECT_EQ(list.Count(), 2u);

  StationList big;
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(big.Add(Station(std::to_string(i))));
  }
  big.Clear();
  EXPECT_EQ(big.Count(), 0u);
  // The 21st add had raised the capacity to 40, and Clear drops the stations without giving that
  // room back.
  EXPECT_EQ(big.Capacity(), 40u);
}

TEST(StationRecordTest, ReplaceAndSet) {
  StationRecord record(Station("a", "Old name"));
  // An empty and an absent name are both refused, and the old name stays.
  EXPECT_FALSE(record.ReplaceName(std::string()));
  EXPECT_FALSE(record.ReplaceName(std::nullopt));
  EXPECT_EQ(*record.name(), "Old name");
  EXPECT_TRUE(record.ReplaceName("New name"));
  EXPECT_EQ(*record.name(), "New name");
  EXPECT_FALSE(record.genre().has_value());
  EXPECT_TRUE(record.ReplaceGenre("Jazz"));
  // A negative rating is kept as it is, not raised to zero.
  record.SetRating(-1);
  EXPECT_EQ(record.rating(), -1);
}

TEST(StationTextTest, NumberRule) {
  struct Case {
    std::optional<std::string> text;
    std::int32_t value;
  };
  // Leading white space and one sign are accepted, then digits are read up to the first other
  // character. " 128abc" gives 128, while "- 5" gives 0 because a space follows the sign. Values
  // beyond 32 bits stop at the nearest limit. The lowest limit is written as a subtraction because
  // 2147483648 does not fit a 32-bit int.
  const Case cases[] = {
      {" 128abc", 128}, {"abc", 0},          {"-5", -5},
      {"+7", 7},        {std::nullopt, 0},   {"", 0},
      {"\t\n 42", 42},  {"- 5", 0},          {"0042", 42},
      {"99999999999", 2147483647},           {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToNumber(c.text), c.value) << c.text.value_or("(absent)");
  }
  EXPECT_EQ(NumberToText(-1), "-1");
  EXPECT_EQ(NumberToText(128), "128");
}

// The whole text must match, ignoring letter case, so even one trailing space makes it fail; an
// absent text counts as no match.
TEST(StationTextTest, ShoutcastRule) {
  EXPECT_TRUE(IsShoutcastServer("SHOUTcast"));
  EXPECT_TRUE(IsShoutcastServer("shoutcast"));
  EXPECT_FALSE(IsShoutcastServer("shoutcast "));
  EXPECT_FALSE(IsShoutcastServer("Icecast"));
  EXPECT_FALSE(IsShoutcastServer(std::nullopt));
}

}  // namespace
}  // namespace kestrune
