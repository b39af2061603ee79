#include "stream/frame_aligner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format_fixture.h"
#include "mp3_fixture.h"

namespace kestrune {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames of `a` and `b` in turn, 3 of one then 1 of the other: a stream whose bit rate varies
// from frame to frame, as a VBR encoder's does.
Bytes Interleave(const Bytes& a, const Bytes& b) {
  const auto fa = testing::WalkFrames(a);
  const auto fb = testing::WalkFrames(b);
  Bytes out;
  std::size_t ia = 0;
  std::size_t ib = 0;
  while (ia < fa.size() && ib < fb.size()) {
    for (int k = 0; k < 3 && ia < fa.size(); ++k, ++ia) {
      out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(fa[ia].offset),
                 a.begin() + static_cast<std::ptrdiff_t>(fa[ia].offset + fa[ia].length));
    }
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(fb[ib].offset),
               b.begin() + static_cast<std::ptrdiff_t>(fb[ib].offset + fb[ib].length));
    ++ib;
  }
  return out;
}

struct Cut {
  Bytes bytes;
  std::vector<std::size_t> lengths;
  std::vector<double> seconds;
  std::vector<std::string> titles;  // "" where a chunk carries none
};

Cut Align(const StreamFormat& format, std::span<const std::uint8_t> stream, std::size_t piece,
          std::size_t capacity) {
  Cut cut;
  const auto aligner = FrameAligner::For(format, capacity);
  const FrameAligner::Sink sink = [&cut](const FrameAligner::Chunk& chunk) {
    cut.bytes.insert(cut.bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    cut.lengths.push_back(chunk.bytes.size());
    cut.seconds.push_back(chunk.seconds);
    cut.titles.push_back(chunk.title.value_or(""));
  };
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    aligner->Feed(stream.subspan(at, std::min(piece, stream.size() - at)), sink);
  }
  aligner->Flush(sink);
  return cut;
}

double Sum(const std::vector<double>& values) {
  double total = 0.0;
  for (const double value : values) {
    total += value;
  }
  return total;
}

TEST(FrameAlignerTest, ChunksEndOnFramesAndAreTimedByThem) {
  const Bytes mp3 = testing::EncodeTone({44100, 2, 128, 3000});
  std::vector<std::size_t> mp3_starts;
  for (const auto& frame : testing::WalkFrames(mp3)) {
    mp3_starts.push_back(frame.offset);
  }
  const Bytes mp3_22k = testing::EncodeTone({22050, 1, 32, 3000});
  std::vector<std::size_t> mp3_22k_starts;
  for (const auto& frame : testing::WalkFrames(mp3_22k)) {
    mp3_22k_starts.push_back(frame.offset);
  }
  const Bytes vbr = Interleave(testing::EncodeTone({44100, 2, 128, 2000}),
                               testing::EncodeTone({44100, 2, 64, 2000}));
  std::vector<std::size_t> vbr_starts;
  for (const auto& frame : testing::WalkFrames(vbr)) {
    vbr_starts.push_back(frame.offset);
  }
  const testing::Framed aac = testing::MakeAdts({});
  testing::AdtsSettings he;
  he.sample_rate_index = 6;
  const testing::Framed he_aac = testing::MakeAdts(he);
  testing::OggSettings vorbis_settings;
  vorbis_settings.audio_pages = 30;
  const testing::Framed vorbis = testing::MakeOgg(vorbis_settings);
  testing::OggSettings opus_settings;
  opus_settings.opus = true;
  opus_settings.samples_per_page = 960 * 25;
  const testing::Framed opus = testing::MakeOgg(opus_settings);

  const struct {
    std::string name;
    AudioCodec codec;
    std::span<const std::uint8_t> stream;
    std::span<const std::size_t> starts;
    double seconds;  // of the whole stream
  } cases[] = {
      {"mp3 44.1 kHz", AudioCodec::kMp3, mp3, mp3_starts, mp3_starts.size() * 1152.0 / 44100},
      {"mp3 22.05 kHz", AudioCodec::kMp3, mp3_22k, mp3_22k_starts,
       mp3_22k_starts.size() * 576.0 / 22050},
      {"mp3 of varying bit rate", AudioCodec::kMp3, vbr, vbr_starts,
       vbr_starts.size() * 1152.0 / 44100},
      {"aac", AudioCodec::kAac, aac.bytes, aac.offsets, 100 * 1024.0 / 44100},
      // An HE-AAC header states half the output rate: 1024 samples at 24 kHz are the 2048 the
      // decoder makes at 48 kHz.
      {"he-aac header", AudioCodec::kAac, he_aac.bytes, he_aac.offsets, 100 * 1024.0 / 24000},
      {"vorbis", AudioCodec::kVorbis, vorbis.bytes, vorbis.offsets, 30 * 4410.0 / 44100},
      {"opus", AudioCodec::kOpus, opus.bytes, opus.offsets, 20 * 960.0 * 25 / 48000},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{700}, std::size_t{4096}}) {
      for (const std::size_t capacity : {std::size_t{2048}, std::size_t{4096}}) {
        SCOPED_TRACE(c.name + ", pieces " + std::to_string(piece) + ", capacity " +
                     std::to_string(capacity));
        StreamFormat format;
        format.codec = c.codec;
        const Cut cut = Align(format, c.stream, piece, capacity);
        EXPECT_TRUE(
            std::equal(cut.bytes.begin(), cut.bytes.end(), c.stream.begin(), c.stream.end()));
        std::size_t at = 0;
        for (const std::size_t length : cut.lengths) {
          EXPECT_LE(length, capacity);
          EXPECT_TRUE(std::binary_search(c.starts.begin(), c.starts.end(), at)) << at;
          at += length;
        }
        EXPECT_NEAR(Sum(cut.seconds), c.seconds, 1e-9);
      }
    }
  }
}

TEST(FrameAlignerTest, JunkBetweenFramesIsLeftOut) {
  const testing::Framed aac = testing::MakeAdts({});
  Bytes broken = aac.bytes;
  const Bytes junk = testing::Filler(300, 4);
  broken.insert(broken.begin() + static_cast<std::ptrdiff_t>(aac.offsets[40]), junk.begin(),
                junk.end());
  StreamFormat format;
  format.codec = AudioCodec::kAac;
  const Cut cut = Align(format, broken, 512, 4096);
  EXPECT_EQ(cut.bytes, aac.bytes);
  EXPECT_NEAR(Sum(cut.seconds), 100 * 1024.0 / 44100, 1e-9);

  const Bytes mp3 = testing::EncodeTone({44100, 2, 128, 1000});
  const auto frames = testing::WalkFrames(mp3);
  Bytes bent = mp3;
  bent.insert(bent.begin() + static_cast<std::ptrdiff_t>(frames[10].offset), junk.begin(),
              junk.end());
  format.codec = AudioCodec::kMp3;
  EXPECT_EQ(Align(format, bent, 1000, 4096).bytes, mp3);
}

// A frame larger than a chunk goes in pieces, its time with the last one.
TEST(FrameAlignerTest, FrameLargerThanAChunkGoesInPieces) {
  testing::OggSettings settings;
  settings.page_body = 5000;
  settings.audio_pages = 3;
  const testing::Framed ogg = testing::MakeOgg(settings);
  StreamFormat format;
  format.codec = AudioCodec::kVorbis;
  const Cut cut = Align(format, ogg.bytes, 999, 2048);
  EXPECT_EQ(cut.bytes, ogg.bytes);
  for (const std::size_t length : cut.lengths) {
    EXPECT_LE(length, 2048u);
  }
  EXPECT_NEAR(Sum(cut.seconds), 3 * 4410.0 / 44100, 1e-9);
}

// Icecast starts a new logical stream for each song: each one's title rides with the chunk
// that ends with its comment header, and its time starts from its own granule 0.
TEST(FrameAlignerTest, ChainedOggStreamsCarryTheirTitles) {
  testing::OggSettings first;
  first.audio_pages = 10;
  testing::OggSettings second = first;
  second.serial = 0x5678;
  second.comments = {"TITLE=Lantern"};
  const testing::Framed a = testing::MakeOgg(first);
  const testing::Framed b = testing::MakeOgg(second);
  Bytes chain = a.bytes;
  chain.insert(chain.end(), b.bytes.begin(), b.bytes.end());
  StreamFormat format;
  format.codec = AudioCodec::kVorbis;
  const Cut cut = Align(format, chain, 1, 4096);
  std::vector<std::string> titles;
  for (const std::string& title : cut.titles) {
    if (!title.empty()) {
      titles.push_back(title);
    }
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Nadia Reyes - Salt Road", "Lantern"}));
  EXPECT_NEAR(Sum(cut.seconds), 2 * 10 * 4410.0 / 44100, 1e-9);
}

}  // namespace
}  // namespace kestrune
