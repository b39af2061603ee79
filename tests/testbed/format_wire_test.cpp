// The AAC, Vorbis and Opus stations on the wire: what a decoder needs to find in the first
// seconds of each, and two real decoders playing them.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "aac_loop.h"
#include "decoded_audio.h"
#include "loopback_client.h"
#include "ogg_packets.h"
#include "ogg_page.h"
#include "peer_process.h"
#include "test_bed.h"
#include "wire.h"

namespace kestrune::testbed {
namespace {

using std::chrono::milliseconds;

// What the body of a station is made of.
enum class Body { kMp3, kAdts, kOgg, kNoise };

const char* const kTitles[] = {"Nadia Reyes - Salt Road", "The Marrow - Lantern",
                               "Ode Kalu - Ninefold"};

class FormatWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 160000 bytes at once: about ten seconds of each format, read without waiting.
    std::string error;
    bed_ = TestBed::Start(PlayAtOnceTestBedConfig(), &error);
    ASSERT_TRUE(bed_) << error;
  }

  // The head of the answer to the player's request (metadata asked for) and `size` bytes after.
  std::string Fetch(std::string_view path, std::size_t size, std::string& head) {
    LoopbackClient client;
    EXPECT_TRUE(client.Connect(bed_->Port()));
    EXPECT_TRUE(client.Send(PlayerRequest(path, bed_->HostPort(), true)));
    head = client.ReceiveHead();
    return client.Receive(size);
  }

  // The audio bytes of `path`: `size` body bytes with any metadata blocks taken out.
  std::string FetchAudio(std::string_view path, std::size_t size) {
    std::string head;
    std::string body = Fetch(path, size, head);
    const std::size_t at = head.find("icy-metaint:");
    if (at == std::string::npos) {
      return body;
    }
    return SplitMetadata(body, std::stoul(head.substr(at + 12))).audio;
  }

  std::unique_ptr<TestBed> bed_;
};

// How many ADTS frames run back to back from the start of `audio`, all of one format; 0 when
// the first is no frame or a later one differs.
std::size_t CountAdtsFrames(std::string_view audio, int rate_index, int channels) {
  std::size_t frames = 0;
  std::size_t pos = 0;
  auto bytes = reinterpret_cast<const unsigned char*>(audio.data());
  while (pos + 7 <= audio.size()) {
    std::optional<AdtsHeader> header = ParseAdtsHeader(bytes + pos);
    if (!header || header->object_type != 2 || header->sample_rate_index != rate_index ||
        header->channel_configuration != channels) {
      return 0;
    }
    if (pos + header->frame_length > audio.size()) {
      break;  // cut off by the read
    }
    pos += header->frame_length;
    ++frames;
  }
  return frames;
}

TEST_F(FormatWireTest, HeadersAndWhatTheBodyIsMadeOf) {
  struct Case {
    const char* path;
    const char* content_type_line;
    std::size_t metaint;  // 0: no icy-metaint, although the request asks for metadata
    Body body;
    int adts_rate_index = 4;  // 44.1 kHz
  };
  const Case cases[] = {
      {"/formats/aac", "\r\ncontent-type:audio/aacp\r\n", 16000, Body::kAdts},
      {"/formats/aac-48k", "\r\ncontent-type:audio/aac\r\n", 8192, Body::kAdts, 3},
      {"/formats/vorbis", "\r\nContent-Type: application/ogg\r\n", 0, Body::kOgg},
      {"/formats/opus", "\r\nContent-Type: audio/ogg\r\n", 0, Body::kOgg},
      {"/quirk/aac-as-mpeg", "\r\ncontent-type:audio/mpeg\r\n", 16000, Body::kAdts},
      {"/quirk/mp3-as-aac", "\r\ncontent-type:audio/aac\r\n", 16000, Body::kMp3},
      {"/quirk/ogg-as-mpeg", "\r\nContent-Type: audio/mpeg\r\n", 0, Body::kOgg},
      {"/quirk/ogg-mid-stream", "\r\nContent-Type: application/ogg\r\n", 0, Body::kOgg},
      {"/quirk/not-audio", "\r\ncontent-type:audio/mpeg\r\n", 16000, Body::kNoise},
  };
  for (const Case& c : cases) {
    std::string head;
    const std::string body = Fetch(c.path, 60000, head);
    ASSERT_EQ(body.size(), 60000u) << c.path;
    EXPECT_NE(head.find(c.content_type_line), std::string::npos) << head;
    const std::string metaint_line = "\r\nicy-metaint:" + std::to_string(c.metaint) + "\r\n";
    EXPECT_EQ(head.find("icy-metaint"),
              c.metaint == 0 ? std::string::npos : head.find(metaint_line) + 2)
        << head;
    const std::string audio = c.metaint == 0 ? body : SplitMetadata(body, c.metaint).audio;
    switch (c.body) {
      case Body::kAdts:
        EXPECT_GT(CountAdtsFrames(audio, c.adts_rate_index, 2), 100u) << c.path;
        break;
      case Body::kMp3:
        EXPECT_EQ(ScanFrames(audio).first, 0u) << c.path;
        EXPECT_GT(ScanFrames(audio).frames, 100u) << c.path;
        break;
      case Body::kOgg: {
        OggScan scan = ReadOggPages(audio);
        EXPECT_GT(scan.pages.size(), 10u) << c.path;
        EXPECT_TRUE(std::all_of(scan.pages.begin(), scan.pages.end(), [](const OggPage& page) {
          return page.crc_ok;
        })) << c.path;
        // Only the last page is cut off by the read.
        EXPECT_TRUE(scan.end == audio.size() || audio.substr(scan.end).starts_with("OggS"));
        break;
      }
      case Body::kNoise:
        EXPECT_EQ(audio.find('\xFF'), std::string::npos) << c.path;
        EXPECT_EQ(audio.find("OggS"), std::string::npos) << c.path;
        break;
    }
  }
}

// ICY metadata around ADTS frames exactly as around MP3 frames: the title in the first block,
// the next one once four seconds of audio have gone out at the encoded (not the nominal) rate,
// "unchanged" blocks between.
TEST_F(FormatWireTest, AacStationsCarryTheirTitlesAsIcyMetadata) {
  std::string error;
  std::shared_ptr<const FrameLoop> loop =
      EncodeAacLoop(bed_->Config().FindStation("/formats/aac")->audio, &error);
  ASSERT_TRUE(loop) << error;
  const double bytes_per_title = loop->byte_rate * 4.0;
  std::string head;
  // Ten blocks: a little more than the first burst.
  IcyCapture capture = SplitMetadata(Fetch("/formats/aac", 161000, head), 16000);
  ASSERT_GE(capture.texts.size(), 10u);
  std::size_t shown = 0;
  for (std::size_t block = 0; block < capture.texts.size(); ++block) {
    // Block `block` follows the audio up to (block + 1) * 16000 and names the title of its start.
    const auto title =
        static_cast<std::size_t>(static_cast<double>(block * 16000) / bytes_per_title);
    if (block == 0 || title != shown) {
      shown = title;
      EXPECT_EQ(capture.texts[block],
                "StreamTitle='" + std::string(kTitles[title % 3]) + "';StreamUrl='';")
          << "block " << block;
    } else {
      EXPECT_EQ(capture.texts[block], "") << "block " << block;
    }
  }
  EXPECT_EQ(shown, 2u);
}

TEST_F(FormatWireTest, OggStationsSendALogicalStreamPerTitle) {
  struct Case {
    const char* path;
    std::string_view magic;
    std::uint32_t input_rate;  // from the identification header
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"/formats/vorbis", "\x01vorbis", 44100, {kTitles[0], kTitles[1], kTitles[2]}},
      {"/formats/opus", "OpusHead", 48000, {kTitles[0], kTitles[1], kTitles[2]}},
      {"/quirk/ogg-as-mpeg", "\x01vorbis", 44100, {"Labelled Wrong - Vorbis As MPEG"}},
  };
  for (const Case& c : cases) {
    std::string head;
    OggScan scan = ReadOggPages(Fetch(c.path, 160000, head));
    EXPECT_EQ(head.find("icy-metaint"), std::string::npos) << head;
    std::vector<std::vector<OggPage>> streams = SplitOggStreams(scan.pages);
    ASSERT_GE(streams.size(), 3u) << c.path;  // two whole streams, then the one cut off
    for (std::size_t s = 0; s + 1 < streams.size(); ++s) {
      const std::vector<OggPage>& pages = streams[s];
      const std::string at = std::string(c.path) + " stream " + std::to_string(s);
      EXPECT_EQ(pages.front().flags, kOggBos) << at;
      EXPECT_EQ(pages.back().flags, kOggEos) << at;
      EXPECT_NE(pages.front().serial, streams[s + 1].front().serial) << at;
      for (std::size_t p = 0; p < pages.size(); ++p) {
        EXPECT_EQ(pages[p].sequence, p) << at;
      }
      std::vector<std::string> packets = OggPacketsOf(pages, pages.front().serial);
      ASSERT_GE(packets.size(), 4u) << at;
      ASSERT_TRUE(packets[0].starts_with(c.magic)) << at;
      // Both identification headers have the sample rate at byte 12, little-endian.
      std::uint32_t rate = 0;
      for (std::size_t i = 4; i-- > 0;) {
        rate = (rate << 8) | static_cast<unsigned char>(packets[0][12 + i]);
      }
      EXPECT_EQ(rate, c.input_rate) << at;
      std::optional<CommentHeader> comment = ParseCommentPacket(packets[1]);
      ASSERT_TRUE(comment) << at;
      const std::string& title = c.titles[s % c.titles.size()];
      const std::size_t dash = title.find(" - ");
      EXPECT_EQ(comment->comments, (std::vector<std::string>{"ARTIST=" + title.substr(0, dash),
                                                             "TITLE=" + title.substr(dash + 3)}))
          << at;
      if (c.magic == "\x01vorbis") {
        EXPECT_TRUE(packets[2].starts_with("\x05vorbis")) << at;
      }
    }
    // The new stream comes after four seconds of audio: the granule position says so.
    const OggPage& end = streams[0].back();
    EXPECT_NEAR(static_cast<double>(end.granule) / c.input_rate, 4.0, 0.05) << c.path;
  }
}

// As from a relay that passed on pages from wherever its source was: audio pages of a stream
// whose header pages never came, then the next title's stream in full.
TEST_F(FormatWireTest, OggMidStreamBeginsWithoutHeaders) {
  std::string head;
  OggScan scan = ReadOggPages(Fetch("/quirk/ogg-mid-stream", 100000, head));
  std::vector<std::vector<OggPage>> streams = SplitOggStreams(scan.pages);
  ASSERT_GE(streams.size(), 2u);
  const std::vector<OggPage>& joined = streams[0];
  EXPECT_TRUE(joined.front().crc_ok);
  EXPECT_EQ(joined.front().flags & kOggBos, 0);
  EXPECT_GT(joined.front().sequence, 2u);
  EXPECT_EQ(joined.back().flags, kOggEos);
  // Vorbis audio packets have an even first byte, header packets an odd one.
  for (const std::string& packet : OggPacketsOf(joined, joined.front().serial)) {
    ASSERT_FALSE(packet.empty());
    EXPECT_EQ(packet[0] & 1, 0);
  }
  const std::vector<OggPage>& next = streams[1];
  EXPECT_EQ(next.front().flags, kOggBos);
  std::vector<std::string> packets = OggPacketsOf(next, next.front().serial);
  ASSERT_GE(packets.size(), 3u);
  EXPECT_TRUE(packets[0].starts_with("\x01vorbis"));
  std::optional<CommentHeader> comment = ParseCommentPacket(packets[1]);
  ASSERT_TRUE(comment);
  EXPECT_EQ(comment->comments, (std::vector<std::string>{"ARTIST=Midway", "TITLE=Next In Line"}));
}

// Noise without end: it goes on past the first burst, paced like audio.
TEST_F(FormatWireTest, NotAudioGoesOnForever) {
  LoopbackClient client;
  ASSERT_TRUE(client.Connect(bed_->Port()));
  ASSERT_TRUE(client.Send(PlayerRequest("/quirk/not-audio", bed_->HostPort(), false)));
  client.ReceiveHead();
  const std::string body = client.Receive(160000 + 20000, milliseconds(5000));
  ASSERT_EQ(body.size(), 180000u);
  EXPECT_FALSE(client.PeerClosed());
  EXPECT_EQ(body.find('\xFF'), std::string::npos);
  EXPECT_EQ(body.find("OggS"), std::string::npos);
  EXPECT_EQ(ScanFrames(body).first, std::string::npos);
}

struct DecodeCase {
  const char* path;
  double tone_hz;
  const char* ffmpeg_format;  // the demuxer ffmpeg is told to use, whatever the content type says
};
const DecodeCase kDecodeCases[] = {
    {"/formats/aac", 620.0, "aac"},       {"/formats/aac-48k", 630.0, "aac"},
    {"/formats/vorbis", 640.0, "ogg"},    {"/formats/opus", 650.0, "ogg"},
    {"/quirk/aac-as-mpeg", 660.0, "aac"}, {"/quirk/mp3-as-aac", 670.0, "mp3"},
    {"/quirk/ogg-as-mpeg", 680.0, "ogg"}, {"/quirk/ogg-mid-stream", 690.0, nullptr},
};

// GStreamer finds each format by its bytes and plays the tone, across title changes.
TEST_F(FormatWireTest, GstreamerPlaysEveryFormat) {
  if (std::string missing = MissingDecoders(); !missing.empty()) {
    GTEST_SKIP() << "GStreamer lacks " << missing;
  }
  for (const DecodeCase& c : kDecodeCases) {
    std::string audio = FetchAudio(c.path, 120000);
    if (std::string_view(c.path) == "/quirk/ogg-mid-stream") {
      // No decoder can begin without the headers: it plays from the next title on.
      audio.erase(0, audio.find(std::string_view("OggS\0\x02", 6)));
    }
    DecodedAudio decoded = DecodeWithGstreamer(audio);
    ASSERT_TRUE(decoded.error.empty()) << c.path << ": " << decoded.error;
    EXPECT_GT(decoded.Seconds(), 3.0) << c.path;
    EXPECT_NEAR(decoded.ToneHz(0.1), c.tone_hz, 3.0) << c.path;
  }
}

// ffmpeg, as a listener would run it against the station's address, plays the first seconds.
TEST_F(FormatWireTest, FfmpegPlaysTheFirstSeconds) {
  const std::string ffmpeg = "/usr/bin/ffmpeg";
  if (!std::filesystem::exists(ffmpeg)) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  PeerDirectory dir;
  ASSERT_TRUE(dir.Make("kestrune-ffmpeg-"));
  for (const DecodeCase& c : kDecodeCases) {
    if (c.ffmpeg_format == nullptr) {
      continue;  // ffmpeg gives up on a stream without headers
    }
    const std::filesystem::path out = dir.Path() / "out.raw";
    ChildProcess process;
    std::string error;
    ASSERT_TRUE(process.Start(ffmpeg, {"-nostdin",    "-hide_banner",
                                       "-v",          "error",
                                       "-rw_timeout", "5000000",
                                       "-f",          c.ffmpeg_format,
                                       "-i",          bed_->Url(c.path),
                                       "-t",          "3",
                                       "-ac",         "1",
                                       "-ar",         "48000",
                                       "-f",          "s16le",
                                       "-y",          out.string()},
                              dir.Path() / "ffmpeg.log", &error))
        << error;
    std::optional<int> code = process.Wait(milliseconds(20000));
    ASSERT_EQ(code, 0) << c.path << ": " << process.LogTail();
    std::ifstream in(out, std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    const DecodedAudio decoded = DecodedAudio::FromS16le(raw.str());
    EXPECT_NEAR(decoded.Seconds(), 3.0, 0.05) << c.path;
    EXPECT_NEAR(decoded.ToneHz(0.1), c.tone_hz, 3.0) << c.path;
  }
}

}  // namespace
}  // namespace kestrune::testbed
