#include "directory_service.h"

#include <gtest/gtest.h>

#include "html_text.h"

namespace kestrune::testbed {
namespace {

constexpr char kCatalogue[] =
    "[catalogue]\nknown_id=KNOWN\npage_size=2\ngenre=Rock\ngenre=Caf&eacute; Lounge\n"
    "news=One&nbsp;two\nnews=Three\npreamble=\\r\\nNotice\\n\npreamble_script=getNews.php\n"
    "[station]\nname=Rock &amp; Roll\nurl=http://{host}/a\ngenre=Rock\nserver=SHOUTcast\n"
    "bitrate=128\n"
    "[station]\nname=Second\nurl=http://{host}/b\ngenre=Rock\nserver=SHOUTcast\n"
    "[station]\nname=Third\nurl=http://{host}/c\ngenre=Caf&eacute; Lounge\nserver=SHOUTcast\n"
    "[station]\nname=Other\nurl=http://{host}/d\ngenre=Rock\nserver=Icecast\n";

HttpRequest Post(const std::string& target) {
  std::optional<HttpRequest> request = ParseHttpRequest("POST " + target + " HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(request) << target;
  return request.value_or(HttpRequest{});
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class DirectoryServiceTest : public ::testing::Test {
 protected:
  DirectoryServiceTest() : service_(ParseCatalogue(kCatalogue).catalogue) {}

  HttpResponse Ask(const std::string& script_and_query) {
    std::string script = script_and_query.substr(0, script_and_query.find('?'));
    return service_.Answer(script, Post("/x/" + script_and_query), "127.0.0.1:9");
  }

  DirectoryService service_;
};

TEST_F(DirectoryServiceTest, EveryScriptRefusesAnUnknownOrMissingId) {
  const char* scripts[] = {"getGenres.php",     "Search1.php",     "getStation.php",
                           "reportStation.php", "rateStation.php", "getNews.php"};
  for (const char* script : scripts) {
    for (const std::string query : {"", "?id=", "?id=NOBODY", "?ID=KNOWN"}) {
      HttpResponse response = Ask(script + query);
      EXPECT_EQ(response.status, 403) << script << query;
      EXPECT_NE(response.body.find("<error>"), std::string::npos);
    }
    EXPECT_EQ(Ask(std::string(script) + "?id=KNOWN").status, 200) << script;
  }
  EXPECT_EQ(Ask("nothing.php?id=KNOWN").status, 404);
}

TEST_F(DirectoryServiceTest, GetIdIssuesAnIdThatIsThenAccepted) {
  EXPECT_EQ(Ask("getID.php").status, 400);
  EXPECT_EQ(Ask("getID.php?imei=").status, 400);
  const std::string id = DirectoryService::IdentityForSerial("NA200806021200");
  EXPECT_EQ(Ask("getGenres.php?id=" + id).status, 403);
  HttpResponse issued =
      Ask("getID.php?imei=NA200806021200&version=1.8&distributor=cab&platform=winmo");
  EXPECT_EQ(issued.status, 200);
  EXPECT_NE(issued.body.find("<id>" + id + "</id>"), std::string::npos) << issued.body;
  EXPECT_EQ(Ask("getGenres.php?id=" + id).status, 200);
  EXPECT_NE(DirectoryService::IdentityForSerial("NA200806021201"), id);
}

TEST_F(DirectoryServiceTest, SearchFiltersAndPages) {
  struct Case {
    std::string query;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"&server=shoutcast&encoding=audio/mpeg", {"Rock &amp; Roll", "Second"}},
      {"&page=1&server=shoutcast", {"Rock &amp; Roll", "Second"}},
      {"&page=2&server=shoutcast", {"Third"}},
      {"&page=3&server=shoutcast", {}},
      {"&server=unknown", {"Other"}},
      {"&genre=Caf%C3%A9%20Lounge&server=shoutcast", {"Third"}},
      {"&genre=Caf%E9%20lounge&server=shoutcast", {"Third"}},
      {"&search=rock%20%26%20roll&server=shoutcast", {"Rock &amp; Roll"}},
      {"&search=rock&page=1&server=unknown", {"Other"}},
  };
  for (const Case& c : cases) {
    HttpResponse response = Ask("Search1.php?id=KNOWN" + c.query);
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(CountOf(response.body, "<station>"), static_cast<int>(c.names.size())) << c.query;
    for (const std::string& name : c.names) {
      EXPECT_NE(response.body.find("<name>" + name + "</name>"), std::string::npos) << c.query;
    }
  }
  HttpResponse first = Ask("Search1.php?id=KNOWN&server=shoutcast");
  EXPECT_NE(first.body.find("<station><name>Rock &amp; Roll</name><url>http://127.0.0.1:9/a</url>"
                            "<genre>Rock</genre><web></web><phone></phone><email></email>"
                            "<bitrate>128</bitrate><reliability></reliability><rating></rating>"
                            "<server>SHOUTcast</server></station>"),
            std::string::npos)
      << first.body;
}

TEST_F(DirectoryServiceTest, GetStationByAddressWithOrWithoutScheme) {
  struct Case {
    std::string url;
    const char* name;  // nullptr: no station element
  };
  const Case cases[] = {
      {"127.0.0.1%3A9%2Fb", "Second"},
      {"http%3A%2F%2F127.0.0.1%3A9%2Fc", "Third"},
      {"HTTP://127.0.0.1:9/D", "Other"},
      {"127.0.0.1:9/zzz", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    HttpResponse response = Ask("getStation.php?id=KNOWN&url=" + c.url);
    ASSERT_EQ(response.status, 200);
    if (c.name == nullptr) {
      EXPECT_EQ(response.body.find("<station>"), std::string::npos) << c.url;
    } else {
      EXPECT_EQ(CountOf(response.body, "<station>"), 1) << c.url;
      EXPECT_NE(response.body.find(std::string("<name>") + c.name + "</name>"), std::string::npos);
    }
  }
}

TEST_F(DirectoryServiceTest, GenresNewsReportRateAndPreamble) {
  HttpResponse genres = Ask("getGenres.php?id=KNOWN");
  EXPECT_TRUE(genres.body.starts_with("<?xml"));
  EXPECT_NE(genres.body.find("<genre>Rock</genre>\n<genre>Caf&eacute; Lounge</genre>"),
            std::string::npos);
  HttpResponse news = Ask("getNews.php?id=KNOWN");
  EXPECT_TRUE(news.body.starts_with("\r\nNotice\n<?xml")) << news.body;
  EXPECT_NE(news.body.find("<news>One&nbsp;two</news>\n<news>Three</news>"), std::string::npos);
  EXPECT_NE(Ask("reportStation.php?id=KNOWN&url=x").body.find("<result>OK</result>"),
            std::string::npos);
  EXPECT_NE(Ask("rateStation.php?id=KNOWN").body.find("<result>ERROR</result>"), std::string::npos);
}

TEST(HtmlTextTest, NamedAndNumericReferences) {
  struct Case {
    const char* text;
    const char* plain;
  };
  const Case cases[] = {
      {"Caf&eacute;", "Caf\xC3\xA9"},
      {"a&nbsp;b",
       "a\xC2\xA0"
       "b"},
      {"R &amp; R", "R & R"},
      {"&#233;&#xE9;", "\xC3\xA9\xC3\xA9"},
      {"&ndash;", "\xE2\x80\x93"},
      {"&unknown; & &amp", "&unknown; & &amp"},
      {"&#0;&#x110000;", "&#0;&#x110000;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeHtmlText(c.text), c.plain) << c.text;
  }
}

}  // namespace
}  // namespace kestrune::testbed
