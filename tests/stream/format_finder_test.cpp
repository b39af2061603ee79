#include "stream/format_finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format_fixture.h"
#include "mp3_fixture.h"
#include "stream/mp3_frame.h"
#include "stream/ogg_page.h"

namespace kestrune {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// Feeds `bytes` in pieces of `piece` (all at once for 0).
FormatFinder Find(const Bytes& bytes, FormatHint hint, std::size_t piece) {
  FormatFinder finder(hint);
  if (piece == 0) {
    finder.Feed(bytes);
    return finder;
  }
  for (std::size_t at = 0; at < bytes.size() && finder.state() == FormatFinder::State::kLooking;
       at += piece) {
    finder.Feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
  }
  return finder;
}

// A lone header of each kind inside junk: sync words turn up in any compressed audio, and none
// of these may be taken for a stream.
Bytes FalseSyncs() {
  Bytes junk = testing::Filler(3000, 5);
  const Bytes adts = {0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC};  // one plausible ADTS header
  const Bytes mp3 = {0xFF, 0xFB, 0x90, 0x44};
  std::copy(adts.begin(), adts.end(), junk.begin() + 100);
  std::copy(adts.begin(), adts.end(), junk.begin() + 1100);
  std::copy(mp3.begin(), mp3.end(), junk.begin() + 2000);
  const Bytes capture = {'O', 'g', 'g', 'S', 0, 2, 0, 0};  // a page header with a bad checksum
  std::copy(capture.begin(), capture.end(), junk.begin() + 2500);
  return junk;
}

TEST(FormatFinderTest, FindsEachFormatWhereItsStreamBegins) {
  const Bytes mp3 = testing::EncodeTone({44100, 2, 128, 3000});
  const testing::Framed aac = testing::MakeAdts({});
  testing::AdtsSettings he;
  he.sample_rate_index = 6;  // 24 kHz: an HE-AAC stream of 48 kHz states half its rate
  he.channel_config = 1;
  const testing::Framed he_aac = testing::MakeAdts(he);
  testing::AdtsSettings with_crc;
  with_crc.crc = true;
  with_crc.mpeg_version = 2;
  const testing::Framed aac_crc = testing::MakeAdts(with_crc);
  const testing::Framed vorbis = testing::MakeOgg({});
  testing::OggSettings opus_settings;
  opus_settings.opus = true;
  opus_settings.channels = 1;
  const testing::Framed opus = testing::MakeOgg(opus_settings);
  // A stream joined in its middle: its pages are passed over until the next one begins.
  const Bytes mid_ogg =
      Join({Bytes(vorbis.bytes.begin() + static_cast<std::ptrdiff_t>(vorbis.offsets[5]) + 9,
                  vorbis.bytes.end()),
            opus.bytes});
  const std::size_t mid_ogg_start = vorbis.bytes.size() - vorbis.offsets[5] - 9;
  const Bytes junk = testing::Filler(1500);
  const Bytes false_syncs = FalseSyncs();

  const struct {
    std::string name;
    Bytes bytes;
    FormatHint hint;
    AudioCodec codec;
    std::uint32_t rate;
    std::uint16_t channels;
    std::size_t offset;  // SIZE_MAX: any frame header of the stream
  } cases[] = {
      {"mp3", mp3, FormatHint::kMpeg, AudioCodec::kMp3, 44100, 2, SIZE_MAX},
      {"aac", aac.bytes, FormatHint::kAac, AudioCodec::kAac, 44100, 2, 0},
      {"he-aac header", he_aac.bytes, FormatHint::kAac, AudioCodec::kAac, 24000, 1, 0},
      {"aac with crc", aac_crc.bytes, FormatHint::kAac, AudioCodec::kAac, 44100, 2, 0},
      {"vorbis", vorbis.bytes, FormatHint::kOgg, AudioCodec::kVorbis, 44100, 2, 0},
      {"opus", opus.bytes, FormatHint::kOgg, AudioCodec::kOpus, 48000, 1, 0},
      {"aac behind junk", Join({junk, aac.bytes}), FormatHint::kAac, AudioCodec::kAac, 44100, 2,
       1500},
      {"vorbis behind junk", Join({junk, vorbis.bytes}), FormatHint::kOgg, AudioCodec::kVorbis,
       44100, 2, 1500},
      {"aac behind false syncs", Join({false_syncs, aac.bytes}), FormatHint::kAac, AudioCodec::kAac,
       44100, 2, 3000},
      {"opus behind false syncs", Join({false_syncs, opus.bytes}), FormatHint::kNone,
       AudioCodec::kOpus, 48000, 1, 3000},
      {"ogg joined mid-stream", mid_ogg, FormatHint::kOgg, AudioCodec::kOpus, 48000, 1,
       mid_ogg_start},
      // Servers mislabel: the bytes decide.
      {"aac labelled mpeg", aac.bytes, FormatHint::kMpeg, AudioCodec::kAac, 44100, 2, 0},
      {"mp3 labelled aac", mp3, FormatHint::kAac, AudioCodec::kMp3, 44100, 2, SIZE_MAX},
      {"ogg labelled mpeg", vorbis.bytes, FormatHint::kMpeg, AudioCodec::kVorbis, 44100, 2, 0},
      {"aac unlabelled", Join({junk, aac.bytes}), FormatHint::kNone, AudioCodec::kAac, 44100, 2,
       1500},
  };
  const std::vector<testing::FrameInfo> mp3_frames = testing::WalkFrames(mp3);
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{333}}) {
      SCOPED_TRACE(c.name + " in pieces of " + std::to_string(piece));
      const FormatFinder finder = Find(c.bytes, c.hint, piece);
      ASSERT_EQ(finder.state(), FormatFinder::State::kFound);
      EXPECT_EQ(finder.format().codec, c.codec);
      EXPECT_EQ(finder.format().sample_rate, c.rate);
      EXPECT_EQ(finder.format().channels, c.channels);
      if (piece != 0) {
        continue;  // the stream found is only whole once every byte has been fed
      }
      const std::size_t offset = c.bytes.size() - finder.Stream().size();
      if (c.offset == SIZE_MAX) {
        EXPECT_TRUE(std::any_of(mp3_frames.begin(), mp3_frames.end(),
                                [&](const testing::FrameInfo& f) { return f.offset == offset; }));
      } else {
        EXPECT_EQ(offset, c.offset);
      }
    }
  }
}

TEST(FormatFinderTest, RealMp3StreamsOfEveryVersion) {
  const struct {
    std::string name;
    testing::ToneSettings tone;
    std::uint16_t channels;
  } cases[] = {
      {"mpeg-1 44.1 kHz stereo", {44100, 2, 128, 2000}, 2},
      {"mpeg-1 48 kHz mono", {48000, 1, 64, 2000}, 1},
      {"mpeg-2 22.05 kHz", {22050, 2, 64, 2000}, 2},
      {"mpeg-2 16 kHz mono", {16000, 1, 32, 2000}, 1},
      {"mpeg-2.5 8 kHz mono", {8000, 1, 16, 2000}, 1},
      {"mpeg-2.5 11.025 kHz", {11025, 2, 32, 2000}, 2},
      {"mpeg-1 320 kbit/s", {44100, 2, 320, 2000}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = testing::EncodeTone(c.tone);
    const FormatFinder finder = Find(stream, FormatHint::kNone, 1024);
    ASSERT_EQ(finder.state(), FormatFinder::State::kFound);
    EXPECT_EQ(finder.format().codec, AudioCodec::kMp3);
    EXPECT_EQ(finder.format().sample_rate, static_cast<std::uint32_t>(c.tone.sample_rate));
    EXPECT_EQ(finder.format().bitrate_kbps, static_cast<std::uint32_t>(c.tone.bitrate_kbps));
    EXPECT_EQ(finder.format().channels, c.channels);
  }
}

// `count` frames: a header with `b1` `b2` and zero bytes up to the frame's length, so no
// neighbour is 0xFF and each frame is followed by the next.
void AppendFrames(Bytes& out, int count, std::uint8_t b1, std::uint8_t b2) {
  for (int i = 0; i < count; ++i) {
    const std::size_t start = out.size();
    out.insert(out.end(), {0xFF, b1, b2, 0x44});
    out.resize(start + Mp3FrameLength(b1, b2), 0);
  }
}

constexpr std::uint8_t kB1Mpeg1L3 = 0xFB;
constexpr std::uint8_t kB2For128k44 = 0x90;

TEST(FormatFinderTest, Mp3SkipsTwentyCandidatesThenTakesACheckedOne) {
  constexpr std::uint8_t k96k = 0x70;
  Bytes stream = {0x00};
  AppendFrames(stream, 20, kB1Mpeg1L3, k96k);
  AppendFrames(stream, 1, kB1Mpeg1L3, kB2For128k44);  // the 21st candidate
  AppendFrames(stream, 3, kB1Mpeg1L3, k96k);
  const FormatFinder finder = Find(stream, FormatHint::kNone, 100);
  ASSERT_EQ(finder.state(), FormatFinder::State::kFound);
  EXPECT_EQ(finder.format().bitrate_kbps, 128u);
  const auto header = finder.Mp3Header();
  ASSERT_EQ(header.size(), 4u);
  EXPECT_EQ(WaveFormatFromHeader(header)->avg_bytes_per_sec, 16000u);

  // MPEG-2.5 candidates are never skipped.
  Bytes low = {0x00};
  AppendFrames(low, 1, 0xE3, 0x48);  // 8 kHz, 32 kbit/s
  AppendFrames(low, 1, 0xE3, 0x88);
  const FormatFinder first = Find(low, FormatHint::kNone, 0);
  ASSERT_EQ(first.state(), FormatFinder::State::kFound);
  EXPECT_EQ(first.format().sample_rate, 8000u);
  EXPECT_EQ(first.format().bitrate_kbps, 32u);
}

TEST(FormatFinderTest, Mp3RefusesUnreliableHeaders) {
  const Bytes h = {0xFF, kB1Mpeg1L3, kB2For128k44, 0x44};
  // `before`, a 417-byte frame starting with `h` whose first bytes after the header are
  // `after`, then `next` and eight bytes; `next` is followed by 0xFF, so it never qualifies on
  // its own.
  auto make = [&](Bytes before, Bytes after, Bytes next = {0xFF, kB1Mpeg1L3, 0x70, 0x44}) {
    Bytes chunk = std::move(before);
    const std::size_t frame = chunk.size();
    chunk.insert(chunk.end(), h.begin(), h.end());
    chunk.insert(chunk.end(), after.begin(), after.end());
    chunk.resize(frame + 417, 0);
    chunk.insert(chunk.end(), next.begin(), next.end());
    chunk.insert(chunk.end(), {0, 0xFF, 0, 0, 0, 0, 0, 0});
    return chunk;
  };
  const struct {
    std::string name;
    Bytes bytes;
    bool found;
  } cases[] = {
      {"clean", make({0, 0, 0, 0, 0}, {}), true},
      {"FF four before", make({0, 0xFF, 0, 0, 0}, {}), false},
      {"FF five before is fine", make({0xFF, 0, 0, 0, 0, 0}, {}), true},
      {"FF right after", make({0, 0}, {0xFF}), false},
      {"FF four after", make({0, 0}, {0, 0, 0, 0xFF}), false},
      {"FF five after is fine", make({0, 0}, {0, 0, 0, 0, 0xFF}), true},
      {"next frame in another bit rate", make({0}, {}, {0xFF, kB1Mpeg1L3, 0x90, 0x00}), true},
      {"next frame in another sample rate", make({0}, {}, {0xFF, kB1Mpeg1L3, 0x94, 0x44}), false},
      {"next frame in another layer", make({0}, {}, {0xFF, 0xFD, 0x90, 0x44}), false},
      {"no next frame", make({0}, {}, {0x00, 0x00, 0x00, 0x00}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FormatFinder finder;
    // The skip counter is used up by frames far before, which leave no trace here.
    Bytes skipped;
    AppendFrames(skipped, 20, kB1Mpeg1L3, 0x70);
    skipped.push_back(0);
    finder.Feed(skipped);
    ASSERT_EQ(finder.state(), FormatFinder::State::kLooking);
    Bytes rest(8, 0);
    rest.insert(rest.end(), c.bytes.begin(), c.bytes.end());
    finder.Feed(rest);
    EXPECT_EQ(finder.state() == FormatFinder::State::kFound, c.found);
  }
}

TEST(FormatFinderTest, AdtsNeedsARunOfAgreeingHeaders) {
  const testing::Framed aac = testing::MakeAdts({});
  // Fewer frames than the run: not yet.
  const Bytes short_run(
      aac.bytes.begin(),
      aac.bytes.begin() + static_cast<std::ptrdiff_t>(aac.offsets[FormatFinder::kAdtsRun - 1]) + 6);
  EXPECT_EQ(Find(short_run, FormatHint::kAac, 0).state(), FormatFinder::State::kLooking);
  // A header that disagrees (another sample rate) inside the run breaks it there.
  Bytes broken = aac.bytes;
  broken[aac.offsets[2] + 2] =
      static_cast<std::uint8_t>((broken[aac.offsets[2] + 2] & ~0x3C) | (3 << 2));
  const FormatFinder finder = Find(broken, FormatHint::kAac, 0);
  ASSERT_EQ(finder.state(), FormatFinder::State::kFound);
  EXPECT_EQ(finder.Stream().size(), broken.size() - aac.offsets[3]);
}

TEST(FormatFinderTest, BytesOfNoFormatAreRefusedAtTheLimit) {
  const Bytes junk = Join({FalseSyncs(), testing::Filler(FormatFinder::kSearchLimit, 9)});
  FormatFinder finder(FormatHint::kMpeg);
  std::size_t fed = 0;
  for (; fed < junk.size() && finder.state() == FormatFinder::State::kLooking; fed += 4096) {
    finder.Feed(std::span(junk).subspan(fed, std::min<std::size_t>(4096, junk.size() - fed)));
  }
  EXPECT_EQ(finder.state(), FormatFinder::State::kRefused);
  EXPECT_GE(fed, FormatFinder::kSearchLimit);
  EXPECT_LT(fed, FormatFinder::kSearchLimit + 4096);
  EXPECT_TRUE(finder.Stream().empty());
}

TEST(FormatFinderTest, HintFromContentType) {
  const struct {
    std::optional<std::string> type;
    FormatHint hint;
  } cases[] = {
      {std::nullopt, FormatHint::kNone},
      {"audio/mpeg", FormatHint::kMpeg},
      {"Audio/MPEG", FormatHint::kMpeg},
      {"audio/aacp", FormatHint::kAac},
      {"audio/aac", FormatHint::kAac},
      {" audio/AAC ; x=1", FormatHint::kAac},
      {"application/ogg", FormatHint::kOgg},
      {"audio/ogg", FormatHint::kOgg},
      {"audio/ogg; codecs=opus", FormatHint::kOgg},
      {"text/html", FormatHint::kNone},
      {"", FormatHint::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.value_or("(none)"));
    EXPECT_EQ(HintFromContentType(c.type), c.hint);
  }
}

TEST(OggPageTest, CommentTitles) {
  const auto comments = [](std::vector<std::string> entries, bool opus = false) {
    testing::OggSettings settings;
    settings.opus = opus;
    settings.comments = std::move(entries);
    const testing::Framed stream = testing::MakeOgg(settings);
    OggPage page;
    EXPECT_EQ(ReadOggPage(std::span(stream.bytes).subspan(stream.offsets[1]), page),
              OggPageScan::kPage);
    const auto packet = page.FirstPacket();
    return Bytes(packet.begin(), packet.end());
  };
  const Bytes full = comments({"ARTIST=Nadia Reyes", "TITLE=Salt Road"});
  const struct {
    std::string name;
    Bytes packet;
    std::optional<std::string> title;
  } cases[] = {
      {"artist and title", full, "Nadia Reyes - Salt Road"},
      {"opus tags", comments({"title=Lantern", "artist=The Marrow"}, true), "The Marrow - Lantern"},
      {"title alone", comments({"TITLE=Ninefold", "ALBUM=Rings"}), "Ninefold"},
      {"artist alone", comments({"ARTIST=Ode Kalu"}), "Ode Kalu"},
      {"two artists", comments({"ARTIST=A", "ARTIST=B", "TITLE=T"}), "A, B - T"},
      {"neither", comments({"ALBUM=Rings", "NOEQUALS", "TITLE="}), ""},
      {"cut short inside the title", Bytes(full.begin(), full.end() - 6), "Nadia Reyes"},
      {"lying count",
       [&] {
         Bytes lying = full;
         lying[7 + 4 + 13] = 0xFF;  // the entry count after the vendor string
         return lying;
       }(),
       "Nadia Reyes - Salt Road"},
      {"lying length",
       [&] {
         Bytes lying = full;
         lying[7 + 4 + 13 + 4 + 3] = 0x7F;  // the first entry claims 2 GB
         return lying;
       }(),
       ""},
      {"not a comment header", Bytes{'\x01', 'v', 'o', 'r', 'b', 'i', 's'}, std::nullopt},
      // 1023 bytes, then a two-byte character that would end past the cut: left out whole.
      {"long title cut at a character", comments({"TITLE=" + std::string(1023, 'a') + "\xC3\xA9z"}),
       std::string(1023, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadOggCommentTitle(c.packet), c.title);
  }
}

TEST(OggPageTest, PagesAreCheckedWhole) {
  const testing::Framed stream = testing::MakeOgg({});
  const std::span<const std::uint8_t> bytes(stream.bytes);
  OggPage page;
  ASSERT_EQ(ReadOggPage(bytes, page), OggPageScan::kPage);
  EXPECT_TRUE(page.IsFirst());
  EXPECT_EQ(page.serial, 0x1234u);
  EXPECT_EQ(page.length, stream.offsets[1]);
  EXPECT_EQ(ReadOggPage(bytes.first(page.length - 1), page), OggPageScan::kNeedMore);
  EXPECT_EQ(ReadOggPage(bytes.first(3), page), OggPageScan::kNeedMore);
  EXPECT_EQ(ReadOggPage({}, page), OggPageScan::kNeedMore);
  Bytes bent(stream.bytes.begin(),
             stream.bytes.begin() + static_cast<std::ptrdiff_t>(stream.offsets[1]));
  bent[40] ^= 0x01;
  EXPECT_EQ(ReadOggPage(bent, page), OggPageScan::kNotAPage);
  EXPECT_EQ(ReadOggPage(bytes.subspan(1), page), OggPageScan::kNotAPage);
}

}  // namespace
}  // namespace kestrune
