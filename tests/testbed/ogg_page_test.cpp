#include "ogg_page.h"

#include <gtest/gtest.h>

namespace kestrune::testbed {
namespace {

// The first page of a Vorbis file written by GStreamer's oggmux (libogg): a BOS page holding the
// 30-byte identification header.
const std::string kMuxedPage(
    "\x4f\x67\x67\x53\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\xd2\x82\x78\x57\x00\x00\x00\x00"
    "\x93\x79\xe3\xb7\x01\x1e\x01\x76\x6f\x72\x62\x69\x73\x00\x00\x00\x00\x01\x44\xac\x00\x00"
    "\x00\x00\x00\x00\x80\x38\x01\x00\x00\x00\x00\x00\xb8\x01",
    58);

TEST(OggPageTest, ChecksumAsLiboggComputesIt) {
  EXPECT_EQ(OggCrc("123456789"), 0x89A1897Fu);  // CRC-32, unreflected, no initial or final XOR
  OggScan scan = ReadOggPages(kMuxedPage);
  ASSERT_EQ(scan.pages.size(), 1u);
  const OggPage& page = scan.pages[0];
  EXPECT_TRUE(page.crc_ok);
  EXPECT_EQ(page.flags, kOggBos);
  EXPECT_EQ(page.serial, 0x577882D2u);
  EXPECT_EQ(page.body.substr(0, 7), "\x01vorbis");

  // Written again by the writer, the same packet gives the same bytes.
  std::uint32_t sequence = 0;
  std::string rewritten;
  const OggPacketRef packet[] = {{page.body, 0}};
  AppendOggPages(packet, page.serial, sequence, true, false, rewritten);
  EXPECT_EQ(rewritten, kMuxedPage);

  for (std::size_t at : {std::size_t{5}, std::size_t{14}, std::size_t{30}, std::size_t{57}}) {
    std::string broken = kMuxedPage;
    broken[at] = static_cast<char>(broken[at] ^ 0x10);
    EXPECT_FALSE(ReadOggPages(broken).pages.at(0).crc_ok) << at;
  }
}

TEST(OggPageTest, PacketsComeBackWholeAcrossPages) {
  struct Case {
    const char* label;
    std::vector<std::size_t> sizes;
    std::size_t pages;
  };
  const Case cases[] = {
      {"one empty packet", {0}, 1},
      {"small packets", {1, 2, 3}, 1},
      {"a multiple of 255 ends with an empty segment", {255, 510}, 1},
      {"around one segment", {254, 255, 256}, 1},
      {"255 full segments and its end on the next page", {255 * 255}, 2},
      {"a packet over two pages", {70000}, 2},
      {"more packets than lacing values", std::vector<std::size_t>(300, 10), 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> packets;
    std::vector<OggPacketRef> refs;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      packets.push_back(std::string(c.sizes[i], static_cast<char>('a' + i % 26)));
    }
    for (std::size_t i = 0; i < packets.size(); ++i) {
      refs.push_back({packets[i], static_cast<std::int64_t>(100 * (i + 1))});
    }
    std::uint32_t sequence = 7;
    std::string bytes;
    AppendOggPages(refs, 42, sequence, true, true, bytes);
    OggScan scan = ReadOggPages(bytes);
    ASSERT_EQ(scan.pages.size(), c.pages) << c.label;
    EXPECT_EQ(scan.end, bytes.size()) << c.label;
    EXPECT_EQ(sequence, 7 + c.pages) << c.label;
    for (std::size_t i = 0; i < scan.pages.size(); ++i) {
      const OggPage& page = scan.pages[i];
      EXPECT_TRUE(page.crc_ok) << c.label;
      EXPECT_EQ(page.sequence, 7 + i) << c.label;
      EXPECT_EQ((page.flags & kOggBos) != 0, i == 0) << c.label;
      EXPECT_EQ((page.flags & kOggEos) != 0, i + 1 == scan.pages.size()) << c.label;
      // A page that begins inside a packet says so; one that completes none has granule -1.
      const bool inside = i > 0 && scan.pages[i - 1].lacing.back() == 255;
      EXPECT_EQ((page.flags & kOggContinued) != 0, inside) << c.label << " page " << i;
      const bool completes = std::any_of(page.lacing.begin(), page.lacing.end(),
                                         [](std::uint8_t value) { return value < 255; });
      EXPECT_EQ(page.granule == -1, !completes) << c.label << " page " << i;
    }
    EXPECT_EQ(scan.pages.back().granule, static_cast<std::int64_t>(100 * packets.size()))
        << c.label;
    EXPECT_EQ(OggPacketsOf(scan.pages, 42), packets) << c.label;
    EXPECT_TRUE(OggPacketsOf(scan.pages, 43).empty()) << c.label;
  }
}

TEST(OggPageTest, ReadingStopsWhereThePagesStop) {
  std::string bytes;
  std::uint32_t sequence = 0;
  const std::string packet(600, 'x');
  const OggPacketRef one[] = {{packet, 1}};
  AppendOggPages(one, 1, sequence, false, false, bytes);
  const std::size_t page_size = bytes.size();
  AppendOggPages(one, 1, sequence, false, false, bytes);
  struct Case {
    const char* label;
    std::string input;
    std::size_t pages;
    std::size_t end;
  };
  const Case cases[] = {
      {"two pages", bytes, 2, 2 * page_size},
      {"the second cut short", bytes.substr(0, 2 * page_size - 1), 1, page_size},
      {"the second's header cut short", bytes.substr(0, page_size + 20), 1, page_size},
      {"garbage after one page", bytes.substr(0, page_size) + "OggX" + bytes, 1, page_size},
      {"garbage first", "x" + bytes, 0, 0},
      {"version 1", bytes.substr(0, 4) + '\x01' + bytes.substr(5), 0, 0},
  };
  for (const Case& c : cases) {
    OggScan scan = ReadOggPages(c.input);
    EXPECT_EQ(scan.pages.size(), c.pages) << c.label;
    EXPECT_EQ(scan.end, c.end) << c.label;
  }
}

// Pages read from the middle of a stream: the end of a packet begun earlier is no packet.
TEST(OggPageTest, APacketBegunBeforeTheFirstPageIsLeftOut) {
  const std::string big(300, 'b');
  const std::string small(10, 's');
  const std::string open(20, 'o');
  // 1 + 255 * 2 lacing values: the last one of the big packets goes on a third page.
  std::vector<OggPacketRef> refs = {{small, 1}};
  refs.insert(refs.end(), 255, OggPacketRef{big, 1});
  refs.push_back({small, 2});
  refs.push_back({open, 3});
  std::uint32_t sequence = 0;
  std::string bytes;
  AppendOggPages(refs, 9, sequence, false, false, bytes);
  OggScan scan = ReadOggPages(bytes);
  ASSERT_EQ(scan.pages.size(), 3u);
  ASSERT_EQ(scan.pages[2].flags, kOggContinued);
  std::vector<std::string> packets = OggPacketsOf(std::span(scan.pages).subspan(2), 9);
  EXPECT_EQ(packets, (std::vector<std::string>{small, open}));
}

}  // namespace
}  // namespace kestrune::testbed
