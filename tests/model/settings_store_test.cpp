/*
 * Checks how settings travel between the file on disk and AppSettings in memory. Some tests load
 * hand-written XML to pin the reading rules, others save and then parse the result or load it
 * again to compare. The rest cover what happens to the file itself: telling a missing one from an
 * unreadable one, keeping unreadable bytes under a new name, and leaving the old file alone when a
 * save fails. The tests share a fixture that gives each of them a fresh temporary folder.
 */
#include "model/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "kestrune/build_config.h"
#include "model/xml_document.h"
#include "platform/atomic_file.h"
#include "platform/text_convert.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, so files and changed permissions cannot leak from one test into
// another.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrune-settings-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the writable buffer of a std::string rather
    // than a literal or a temporary path.
    folder_ = ::mkdtemp(pattern.data());
    // Only the name is set here. The file does not exist until a test writes it, and some tests
    // depend on that.
    path_ = folder_ / "settings.xml";
  }
  void TearDown() override {
    std::error_code ignored;
    // Some tests take away write permission, and a fatal assertion can leave them before they
    // restore it. Without it the files in the folder could not be removed. Errors go to a code so
    // that cleanup does not throw.
    fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  fs::path path_;
};

// Puts a body inside the root element the loader looks for, so a test spells out only the elements
// it is about.
std::string Wrap(const std::string& body) {
  return "<?xml version=\"1.0\"?><kestrune>" + body + "</kestrune>";
}

TEST_F(SettingsStoreTest, MissingOrBadFileFailsTheLoad) {
  const std::optional<std::string> files[] = {
      std::nullopt,  // no file at all
      "",
      "not xml at all",
      "<?xml version=\"1.0\"?><other><stations/></other>",
      "<?xml version=\"1.0\"?><KESTRUNE><stations/></KESTRUNE>",  // root name is exact
      "<kestrune><stations>",                                     // cut short
  };
  for (const auto& content : files) {
    // Removes what the previous case wrote; otherwise a case without content would find an old
    // file.
    fs::remove(path_);
    if (content) {
      ASSERT_TRUE(WriteFileAtomically(path_, *content));
    }
    // A new object for every case, so a count of 0 shows that the failed load itself added no
    // stations.
    AppSettings settings;
    EXPECT_FALSE(LoadSettings(settings, path_)) << content.value_or("(missing)");
    EXPECT_EQ(settings.Count(), 0u);
  }
  AppSettings settings;
  EXPECT_FALSE(LoadSettings(settings, folder_)) << "a folder is no settings file";
}

TEST_F(SettingsStoreTest, RootOnlyLoadsEmpty) {
  AppSettings settings;
  EXPECT_TRUE(LoadSettingsFromText(settings, Wrap("")));
  EXPECT_EQ(settings.Count(), 0u);
  EXPECT_TRUE(settings.Feeds().empty());
  EXPECT_FALSE(settings.Identity().has_value());
  EXPECT_TRUE(LoadSettingsFromText(settings, "<outer><kestrune/></outer>"))
      << "the root is found anywhere by its name";
}

TEST_F(SettingsStoreTest, ReadingRules) {
  AppSettings settings;
  // Element names match in any letter case, and a child of the station or podcast list counts
  // whatever its name, so "anything" is a station and "item" a feed. Of the four station children
  // one repeats an address, which leaves three.
  ASSERT_TRUE(LoadSettingsFromText(
      settings, Wrap("<VERSION>9</VERSION><ID> abc </ID><STATIONS>"
                     "<STATION><NAME>Upper</NAME><URL>http://up.example:8000/</URL>"
                     "<BITRATE>-1</BITRATE><Server>shoutcast</Server></STATION>"
                     "<anything><name>First</name><name>Second</name><url>b.example/</url>"
                     "<reliability> 12x</reliability><rating>abc</rating><junk>1</junk></anything>"
                     "<station><name>Dup</name><url>UP.EXAMPLE:8000/</url></station>"
                     "<station/>"
                     "</STATIONS><lastnews>Old news</lastnews><unknown/>"
                     "<podcast><feed><url>http://f.example/rss</url></feed>"
                     "<feed><name>No address</name></feed>"
                     "<item><name>Named</name><url>http://g.example/rss</url></item></podcast>")));
  EXPECT_EQ(settings.Identity(), " abc ");
  ASSERT_EQ(settings.Count(), 3u) << "the duplicate address is dropped";
  const StationRecord& upper = *settings.At(0);
  EXPECT_EQ(upper.name(), "Upper");
  EXPECT_EQ(upper.url(), "up.example:8000/");
  EXPECT_EQ(upper.bitrate(), -1);
  EXPECT_TRUE(upper.shoutcast());
  EXPECT_FALSE(upper.genre().has_value()) << "a missing element leaves the text absent";
  const StationRecord& second = *settings.At(1);
  EXPECT_EQ(second.name(), "Second") << "the later of two equal names counts";
  // Numbers are read from their leading digits after blanks: " 12x" gives 12, and "abc" gives 0
  // without failing the load.
  EXPECT_EQ(second.reliability(), 12);
  EXPECT_EQ(second.rating(), 0);
  EXPECT_FALSE(second.shoutcast());
  // The empty station element still becomes a station. Having no address, it does not count as a
  // repeat of another.
  EXPECT_FALSE(settings.At(2)->url().has_value());
  EXPECT_EQ(settings.LastNews(), "Old news");
  ASSERT_EQ(settings.Feeds().size(), 2u) << "a feed without url is skipped";
  // A feed without a name takes its address as the name, while one without an address is not kept
  // at all.
  EXPECT_EQ(settings.Feeds()[0], (FeedRecord{"http://f.example/rss", "http://f.example/rss"}));
  EXPECT_EQ(settings.Feeds()[1], (FeedRecord{"Named", "http://g.example/rss"}));
}

// The community directory's id of a station is a child of its own, written only where there is
// one: a file from before it loads, and so does one with it in a build that knows nothing of it
// (children nobody knows are skipped, see ReadingRules).
TEST_F(SettingsStoreTest, DirectoryIdIsAnOptionalChild) {
  // An empty id counts as none, both when read and when written back. Where the element is
  // repeated the last one wins, as with the other station texts.
  const struct {
    const char* station;
    OptionalText uuid;
    const char* written;  // the <stationuuid> written back, or "" for none
  } cases[] = {
      {"<name>Old</name><url>old.example/</url>", std::nullopt, ""},
      {"<name>New</name><url>new.example/</url><StationUuid>u-1</StationUuid>", "u-1",
       "<stationuuid>u-1</stationuuid>"},
      {"<name>Empty</name><url>e.example/</url><stationuuid></stationuuid>", std::nullopt, ""},
      {"<name>Later</name><url>l.example/</url><stationuuid>a</stationuuid>"
       "<stationuuid>b</stationuuid>",
       "b", "<stationuuid>b</stationuuid>"},
  };
  for (const auto& c : cases) {
    AppSettings settings;
    ASSERT_TRUE(LoadSettingsFromText(
        settings, Wrap(std::string("<stations><station>") + c.station + "</station></stations>")))
        << c.station;
    ASSERT_EQ(settings.Count(), 1u) << c.station;
    EXPECT_EQ(settings.At(0)->uuid(), c.uuid) << c.station;
    const std::string xml = SettingsToXml(settings, HeldIdentity);
    // Both sides must agree: the element name may appear anywhere in the output exactly when the
    // case expects an id.
    EXPECT_EQ(xml.find("stationuuid") == std::string::npos, *c.written == '\0') << xml;
    if (*c.written != '\0') {
      EXPECT_NE(xml.find(c.written), std::string::npos) << xml;
    }
  }
}

// Whether a first start's picks were taken: an element of its own, last, written only once they
// were, so every other file is written as before and an earlier build's file loads without it.
TEST_F(SettingsStoreTest, FirstPicksMarkIsAnOptionalElement) {
  // Only the word "taken" sets the mark, in any letter case and with blanks around it. Other words
  // and an empty element leave it unset.
  const struct {
    const char* body;
    bool taken;
  } cases[] = {
      {"<stations/>", false},
      {"<stations/><firstpicks>taken</firstpicks>", true},
      {"<FIRSTPICKS> Taken </FIRSTPICKS><stations/>", true},
      {"<stations/><firstpicks></firstpicks>", false},
      {"<stations/><firstpicks>later</firstpicks>", false},
  };
  for (const auto& c : cases) {
    AppSettings settings;
    ASSERT_TRUE(LoadSettingsFromText(settings, Wrap(c.body))) << c.body;
    EXPECT_EQ(settings.FirstPicksTaken(), c.taken) << c.body;
    const std::string xml = SettingsToXml(settings, HeldIdentity);
    const std::size_t mark = xml.find("<firstpicks>taken</firstpicks>");
    EXPECT_EQ(mark != std::string::npos, c.taken) << xml;
    if (c.taken) {
      // Position matters as well as presence: the mark has to follow the last news.
      EXPECT_GT(mark, xml.find("<lastnews")) << xml;
    }
    // Searching for the bare name also catches an empty element or one with another value, which
    // the full search above would miss.
    EXPECT_EQ(xml.find("firstpicks") != std::string::npos, c.taken) << xml;
  }
}

// The two empty elements are treated differently: an empty id means no identity yet, whereas an
// empty last news is a text that happens to be empty.
TEST_F(SettingsStoreTest, EmptyIdentityStaysAbsent) {
  AppSettings settings;
  ASSERT_TRUE(LoadSettingsFromText(settings, Wrap("<id></id><lastnews/>")));
  EXPECT_FALSE(settings.Identity().has_value());
  EXPECT_EQ(settings.LastNews(), "") << "an empty last news is still present";
}

TEST_F(SettingsStoreTest, DefaultsThenSaveWritesTheWholeDocument) {
  AppSettings settings;
  ApplyDefaultSettings(settings);
  ASSERT_EQ(settings.Count(), 4u);
  EXPECT_EQ(settings.At(0)->name(), "Texas Country");
  EXPECT_EQ(settings.At(1)->name(), "(- Radio Show Net -)");
  EXPECT_EQ(settings.At(2)->name(), "Chicago Fusion Radio");
  EXPECT_EQ(settings.At(3)->name(), "ESPN WWNB");
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(settings.At(i)->genre(), "Unknown");
    EXPECT_TRUE(settings.At(i)->shoutcast());
    EXPECT_FALSE(settings.At(i)->web().has_value());
    // Default addresses follow the same rule as loaded ones and are held without their scheme. The
    // dereference also relies on every default station having an address.
    EXPECT_EQ(settings.At(i)->url()->find("http://"), std::string::npos);
  }
  ASSERT_EQ(settings.Feeds().size(), 3u);
  EXPECT_EQ(settings.Feeds()[0].name, "Online Marketing with RSS Ray");
  EXPECT_EQ(settings.Feeds()[1].name, "From Our Own Correspondent");
  EXPECT_EQ(settings.Feeds()[2].name, "Point of Inquiry");

  int identity_calls = 0;
  // Stands in for the request that obtains an identity. It stores the id in the settings it is
  // given and returns it, and the counter shows how often the save asks.
  const IdentityGetter getter = [&](AppSettings& s) -> std::optional<std::string> {
    ++identity_calls;
    s.SetIdentity("issued-id");
    return std::string("issued-id");
  };
  ASSERT_TRUE(SaveSettings(settings, path_, getter));
  // One save must ask exactly once, even though the settings held no identity beforehand.
  EXPECT_EQ(identity_calls, 1);

  XmlDocument written;
  // Parsed as plain XML rather than through the loader, so element order and exact names are
  // checked and not just values the loader would accept in another form.
  ASSERT_TRUE(written.Load(*ReadWholeFile(path_)));
  std::vector<std::string> order;
  for (const XmlElement& child : written.DocumentElement().Children()) {
    order.push_back(child.Name());
  }
  // The first picks mark is missing because these settings never had it set.
  EXPECT_EQ(order, (std::vector<std::string>{"version", "id", "stations", "lastnews", "podcast"}));
  EXPECT_EQ(written.ElementsByTagName("version")[0].Text(), "1.8");
  EXPECT_EQ(written.ElementsByTagName("id")[0].Text(), "issued-id");
  EXPECT_EQ(written.ElementsByTagName("station").size(), 4u);
  EXPECT_EQ(written.ElementsByTagName("lastnews")[0].Text(), "");
  EXPECT_EQ(written.ElementsByTagName("feed").size(), 3u);
  std::vector<std::string> station_children;
  for (const XmlElement& child : written.ElementsByTagName("station")[0].Children()) {
    station_children.push_back(child.Name() + "=" + child.Text());
  }
  // Absent web, phone and email are still written as empty elements, but an absent codec or
  // directory id gets no element at all. The flag appears as the word "SHOUTcast".
  EXPECT_EQ(station_children,
            (std::vector<std::string>{"name=Texas Country", "url=" + *settings.At(0)->url(),
                                      "genre=Unknown", "web=", "phone=", "email=", "bitrate=0",
                                      "reliability=0", "rating=0", "server=SHOUTcast"}));
}

TEST_F(SettingsStoreTest, RoundTripKeepsEverything) {
  AppSettings settings;
  StationFields fields;
  // Mixes a two-byte character with the signs XML reserves, so both the encoding and the escaping
  // have to work in both directions.
  fields.name = "Caf\xC3\xA9 <Radio> & \"more\"";
  fields.url = "r.example:8000/;stream";
  fields.email = "";
  // A single blank must come back as a blank; trimming texts or skipping blank-only ones would
  // lose it.
  fields.genre = " ";
  fields.bitrate = -1;
  fields.reliability = 7;
  fields.rating = -3;
  fields.codec = "AAC+";
  fields.uuid = "96062a7b-0601-11e8-ae97-52543be04c81";
  settings.Add(fields);
  settings.SetIdentity("ID-1");
  settings.SetLastNews("line one\nline two");
  // Added without a name, so the reload must also give this feed the same name it has in memory.
  settings.AddFeed(std::nullopt, std::string("http://f.example/rss"));
  ASSERT_TRUE(SaveSettings(settings, path_));

  AppSettings loaded;
  ASSERT_TRUE(LoadSettings(loaded, path_));
  ASSERT_EQ(loaded.Count(), 1u);
  const StationRecord& station = *loaded.At(0);
  EXPECT_EQ(station.name(), fields.name);
  EXPECT_EQ(station.url(), fields.url);
  EXPECT_EQ(station.bitrate(), -1);
  EXPECT_EQ(station.reliability(), 7);
  EXPECT_EQ(station.rating(), -3);
  EXPECT_FALSE(station.shoutcast());
  EXPECT_EQ(station.email(), "");
  EXPECT_EQ(station.genre(), " ");
  EXPECT_EQ(station.web(), "") << "absent texts are written as empty elements";
  EXPECT_EQ(station.codec(), "AAC+");
  EXPECT_EQ(station.uuid(), fields.uuid);
  EXPECT_EQ(loaded.Identity(), "ID-1");
  EXPECT_EQ(loaded.LastNews(), "line one\nline two");
  EXPECT_EQ(loaded.Feeds(), settings.Feeds());
}

// The last news holds "\r\n\r\n" after every item; no text may come back changed.
TEST_F(SettingsStoreTest, CarriageReturnsSurvive) {
  // By the XML rules a reader turns a literal "\r\n" or lone "\r" into "\n", so each return has to
  // be written in escaped form. The sample has a doubled pair, a lone return in the middle and one
  // at the very end.
  const std::string text = "one\r\n\r\ntwo\rthree\r";
  AppSettings settings;
  StationFields fields;
  // A different first letter for each field makes swapped fields show up as a mismatch.
  fields.name = "n" + text;
  fields.url = "u" + text;
  fields.genre = "g" + text;
  fields.web = "w" + text;
  fields.phone = "p" + text;
  fields.email = "e" + text;
  settings.Add(fields);
  settings.SetIdentity("i" + text);
  settings.SetLastNews(text);
  settings.AddFeed("f" + text, "a" + text);
  ASSERT_TRUE(SaveSettings(settings, path_));

  AppSettings loaded;
  ASSERT_TRUE(LoadSettings(loaded, path_));
  ASSERT_EQ(loaded.Count(), 1u);
  const StationRecord& station = *loaded.At(0);
  // Both arrays list the fields in the same order, because the loop compares them by index.
  const OptionalText read[] = {station.name(), station.url(),   station.genre(),
                               station.web(),  station.phone(), station.email()};
  const OptionalText written[] = {fields.name, fields.url,   fields.genre,
                                  fields.web,  fields.phone, fields.email};
  for (std::size_t i = 0; i < std::size(read); ++i) {
    EXPECT_EQ(read[i], written[i]);
  }
  EXPECT_EQ(loaded.Identity(), settings.Identity());
  EXPECT_EQ(loaded.LastNews(), text);
  EXPECT_EQ(loaded.Feeds(), settings.Feeds());
}

// A text that is not UTF-8 must not turn the whole file into one that is read as Windows-1252.
TEST_F(SettingsStoreTest, WrittenFileIsAlwaysUtf8) {
  AppSettings settings;
  StationFields cafe;
  cafe.name = "Caf\xC3\xA9";
  cafe.url = "cafe.example/";
  settings.Add(cafe);
  StationFields broken;
  // The first three bytes are a surrogate written as if it were UTF-8, and the last is a lone
  // Latin-1 byte. Neither is valid UTF-8, so writing them unchanged would spoil the file.
  broken.name = "Bad \xED\xA0\x80 and \xE9";
  broken.url = "bad.example/";
  broken.genre = "tab\tand\x01";  // a control XML cannot hold would make the file unreadable
  settings.Add(broken);
  settings.SetLastNews("\xFF");
  ASSERT_TRUE(SaveSettings(settings, path_));
  EXPECT_TRUE(IsValidUtf8(*ReadWholeFile(path_)));

  AppSettings loaded;
  ASSERT_TRUE(LoadSettings(loaded, path_));
  ASSERT_EQ(loaded.Count(), 2u);
  // The valid name next to the broken one must stay as it was. Had the whole file been taken for
  // Windows-1252, the two bytes of its last letter would have come back as two characters.
  EXPECT_EQ(loaded.At(0)->name(), "Caf\xC3\xA9");
  EXPECT_TRUE(IsValidUtf8(*loaded.At(1)->name()));
  // The tab is allowed in XML and stays, while the control byte becomes U+FFFD, the replacement
  // character.
  EXPECT_EQ(loaded.At(1)->genre(), "tab\tand\xEF\xBF\xBD");
  // The lone byte 0xFF is taken as a Windows-1252 letter and converted to its two-byte UTF-8 form,
  // so the text is repaired rather than dropped.
  EXPECT_EQ(loaded.LastNews(), "\xC3\xBF");
}

TEST_F(SettingsStoreTest, MissingFileIsNotUnreadable) {
  // Only the first entry means no file. An empty file, a cut one and one with a foreign root all
  // exist and count as unreadable. The last contains the right root, but a reference to a
  // surrogate is not legal XML and spoils the whole document.
  const std::optional<std::string> files[] = {std::nullopt, "", "<kestrune><stations>",
                                              "<?xml version=\"1.0\"?><other/>",
                                              "<r>&#xD800;<kestrune/></r>"};
  for (const auto& content : files) {
    fs::remove(path_);
    if (content) {
      ASSERT_TRUE(WriteFileAtomically(path_, *content));
    }
    AppSettings settings;
    EXPECT_EQ(LoadSettingsFile(settings, path_),
              content ? SettingsFileState::kUnreadable : SettingsFileState::kMissing)
        << content.value_or("(missing)");
  }
  AppSettings settings;
  EXPECT_EQ(LoadSettingsFile(settings, folder_ / "no-folder" / "settings.xml"),
            SettingsFileState::kMissing);
  // The loop's last case left a regular file at path_, so this path runs through a file as if it
  // were a folder. That counts as missing too, and the check has to come before path_ is written
  // again.
  EXPECT_EQ(LoadSettingsFile(settings, path_ / "below-a-file.xml"), SettingsFileState::kMissing);
  ASSERT_TRUE(WriteFileAtomically(path_, "<kestrune/>"));
  EXPECT_EQ(LoadSettingsFile(settings, path_), SettingsFileState::kLoaded);
}

TEST_F(SettingsStoreTest, UnreadableFileIsKeptUnderANewNameNeverOverwritten) {
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 7;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 3;
  // Lets mktime work out daylight saving for that date. The fields are local time, and the stamp
  // in the expected name shows the same local time: month 2 is March, hence "20240307-090503".
  when.tm_isdst = -1;
  const auto now = std::chrono::system_clock::from_time_t(std::mktime(&when));
  const std::string stamp = "settings.xml.unreadable-20240307-090503";

  // All three copies are kept at the same moment, so their names collide: the first has no suffix
  // and the next ones get "-2" and "-3".
  const fs::path expected[] = {folder_ / stamp, folder_ / (stamp + "-2"), folder_ / (stamp + "-3")};
  for (int i = 0; i < 3; ++i) {
    // The bare "<" in the name makes the text unreadable as XML, and the number at the end tells
    // the three copies apart.
    const std::string bytes = "<kestrune><stations><station><name>A < B</name>" + std::to_string(i);
    ASSERT_TRUE(WriteFileAtomically(path_, bytes));
    const KeptFile kept = KeepUnreadableSettings(path_, now);
    ASSERT_EQ(kept.state, KeptFile::kKept) << i;
    EXPECT_EQ(kept.path, expected[i]);
    // The file is moved, not copied, so the settings path is free afterwards.
    EXPECT_FALSE(fs::exists(path_));
    for (int j = 0; j <= i; ++j) {
      EXPECT_EQ(ReadWholeFile(expected[j]),
                "<kestrune><stations><station><name>A < B</name>" + std::to_string(j))
          << "an earlier kept copy is never overwritten";
    }
  }
  // The last round moved the file away, so nothing is left to keep. That is reported apart from a
  // failure.
  EXPECT_EQ(KeepUnreadableSettings(path_, now).state, KeptFile::kNothingThere);
  if (::geteuid() != 0) {  // root ignores folder permissions
    ASSERT_TRUE(WriteFileAtomically(path_, "<"));
    // Reading and entering the folder still work, but a rename needs write permission on it. The
    // attempt must fail and leave the original bytes in place.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(KeepUnreadableSettings(path_, now).state, KeptFile::kFailed);
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_EQ(ReadWholeFile(path_), "<");
  }
}

TEST_F(SettingsStoreTest, NoFavoritesNoFeeds) {
  AppSettings settings;
  const std::string text = SettingsToXml(settings, HeldIdentity);
  XmlDocument written;
  ASSERT_TRUE(written.Load(text));
  ASSERT_EQ(written.ElementsByTagName("stations").size(), 1u);
  EXPECT_TRUE(written.ElementsByTagName("stations")[0].Children().empty());
  // The two lists differ when empty: the stations element is always written, the podcast element
  // only when there are feeds.
  EXPECT_TRUE(written.ElementsByTagName("podcast").empty());
  EXPECT_EQ(written.ElementsByTagName("id")[0].Text(), "") << "no identity writes an empty id";
}

// Reading accepts the server name in any letter case but keeps only a flag, so the original
// spelling is gone and the writer supplies its own.
TEST_F(SettingsStoreTest, ShoutcastInSmallLettersIsWrittenBackCanonically) {
  AppSettings settings;
  ASSERT_TRUE(LoadSettingsFromText(
      settings, Wrap("<stations><station><url>a</url><server>shoutcast</server></station>"
                     "</stations>")));
  XmlDocument written;
  ASSERT_TRUE(written.Load(SettingsToXml(settings, HeldIdentity)));
  EXPECT_EQ(written.ElementsByTagName("server")[0].Text(), "SHOUTcast");
}

TEST_F(SettingsStoreTest, Latin1FileIsReadAsWindows1252) {
  AppSettings settings;
  // The byte 0xE9 followed by "<" cannot be UTF-8, so the text is decoded as Windows-1252, where
  // that byte is the accented e. In memory it becomes the two bytes C3 A9.
  ASSERT_TRUE(LoadSettingsFromText(
      settings, Wrap("<stations><station><name>Caf\xE9</name><url>a</url></station></stations>")));
  EXPECT_EQ(settings.At(0)->name(), "Caf\xC3\xA9");
}

TEST_F(SettingsStoreTest, FailedSaveKeepsTheOldFile) {
  AppSettings settings;
  ApplyDefaultSettings(settings);
  ASSERT_TRUE(SaveSettings(settings, path_));
  const std::string before = *ReadWholeFile(path_);

  // Makes the settings differ from the file. Without this a save that wrongly succeeded would
  // leave equal bytes, and the final comparison would prove nothing.
  settings.ClearFavorites();
  // A file in place of the folder: the folder cannot be made, so nothing can be written.
  EXPECT_FALSE(SaveSettings(settings, folder_ / "settings.xml" / "inner.xml"));
  if (::geteuid() != 0) {  // root ignores folder permissions
    // With the folder read-only, no new file can be made or renamed into place there.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(SaveSettings(settings, path_));
    fs::permissions(folder_, fs::perms::owner_all);
  }
  // Compares the exact bytes, so a partly written or truncated file fails as surely as a replaced
  // one.
  EXPECT_EQ(*ReadWholeFile(path_), before);
}

TEST_F(SettingsStoreTest, SaveCreatesTheFolder) {
  AppSettings settings;
  // Neither "config" nor "kestrune" exists yet, so the save has to create two levels.
  const fs::path nested = folder_ / "config" / "kestrune" / "settings.xml";
  ASSERT_TRUE(SaveSettings(settings, nested));
  AppSettings loaded;
  EXPECT_TRUE(LoadSettings(loaded, nested));
}

}  // namespace
}  // namespace kestrune
