#include "aac_loop.h"

#include <cstring>

#include "gst_run.h"

namespace kestrune::testbed {
namespace {

constexpr long kFrameSamples = 1024;
// 216 frames of 1024 samples: five seconds at 44.1 kHz, the same length as the MP3 loop.
constexpr long kLoopFrames = 216;
// Frames made before and after the loop, so the encoder's priming frame, its first estimates and
// the flush at the end stay outside it.
constexpr long kWarmUpFrames = 16;

constexpr int kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};

}  // namespace

int AdtsSampleRate(int index) {
  return index >= 0 && index < static_cast<int>(std::size(kSampleRates)) ? kSampleRates[index] : 0;
}

std::optional<AdtsHeader> ParseAdtsHeader(const unsigned char* h) {
  if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) {  // 12 sync bits, layer 0
    return std::nullopt;
  }
  AdtsHeader header;
  header.mpeg2 = ((h[1] >> 3) & 1) != 0;
  header.has_crc = (h[1] & 1) == 0;
  header.object_type = (h[2] >> 6) + 1;
  header.sample_rate_index = (h[2] >> 2) & 0x0F;
  header.channel_configuration = ((h[2] & 1) << 2) | (h[3] >> 6);
  header.frame_length = (static_cast<std::size_t>(h[3] & 3) << 11) |
                        (static_cast<std::size_t>(h[4]) << 3) | (h[5] >> 5);
  const std::size_t header_size = header.has_crc ? 9 : 7;
  if (AdtsSampleRate(header.sample_rate_index) == 0 || header.frame_length <= header_size) {
    return std::nullopt;
  }
  return header;
}

std::shared_ptr<const FrameLoop> EncodeAacLoop(const AudioFormat& format, std::string* error) {
  auto fail = [error](std::string what) -> std::shared_ptr<const FrameLoop> {
    if (error != nullptr) {
      *error = std::move(what);
    }
    return nullptr;
  };
  int rate_index = -1;
  for (int i = 0; i < static_cast<int>(std::size(kSampleRates)); ++i) {
    if (kSampleRates[i] == format.sample_rate) {
      rate_index = i;
    }
  }
  if (format.codec != Codec::kAac || format.channels < 1 || format.channels > 2 || rate_index < 0 ||
      format.tone_hz <= 0 || format.bitrate_kbps <= 0) {
    return fail("unsupported audio format");
  }
  const long period = kLoopFrames * kFrameSamples;
  const long total = period + 2 * kWarmUpFrames * kFrameSamples;
  const RawTone tone = RawPeriodicTone(format, period, total);
  // aacparse turns the encoder's raw blocks into ADTS frames when the caps after it ask for them.
  const std::string pipeline = "appsrc name=src ! audioconvert ! avenc_aac bitrate=" +
                               std::to_string(format.bitrate_kbps * 1000) +
                               " ! aacparse ! audio/mpeg,stream-format=adts ! appsink name=sink";
  GstRunResult run = RunGstPipeline(pipeline, tone.caps, tone.bytes);
  if (!run) {
    return fail("the AAC encoder failed: " + run.error);
  }
  std::string encoded;
  for (const GstRunResult::Buffer& buffer : run.buffers) {
    encoded += buffer.bytes;
  }

  std::vector<std::size_t> frames;
  for (std::size_t pos = 0; pos + 7 <= encoded.size();) {
    auto header = ParseAdtsHeader(reinterpret_cast<const unsigned char*>(encoded.data() + pos));
    if (!header || pos + header->frame_length > encoded.size()) {
      break;
    }
    if (header->object_type != 2 || header->sample_rate_index != rate_index ||
        header->channel_configuration != format.channels) {
      return fail("the AAC encoder gave frames of another format");
    }
    frames.push_back(pos);
    pos += header->frame_length;
  }
  // Frame k and frame k + kLoopFrames encode the same input, whatever the encoder's delay.
  const std::size_t first = kWarmUpFrames;
  if (frames.size() < first + kLoopFrames + 1) {
    return fail("the AAC encoder gave too few frames");
  }
  auto loop = std::make_shared<FrameLoop>();
  loop->format = format;
  const std::size_t begin = frames[first];
  const std::size_t end = frames[first + kLoopFrames];
  loop->bytes = encoded.substr(begin, end - begin);
  for (std::size_t i = first; i < first + kLoopFrames; ++i) {
    loop->frame_offsets.push_back(frames[i] - begin);
  }
  loop->byte_rate =
      static_cast<double>(loop->bytes.size()) * format.sample_rate / static_cast<double>(period);
  return loop;
}

}  // namespace kestrune::testbed
