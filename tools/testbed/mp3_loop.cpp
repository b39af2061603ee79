#include "mp3_loop.h"

#include <lame/lame.h>

#include <cmath>

namespace kestrune::testbed {
namespace {

struct LameDeleter {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using LamePtr = std::unique_ptr<lame_global_flags, LameDeleter>;

constexpr int kLoopFrames = 192;
// Frames made before the loop is cut out, so the encoder's start-up delay and its first
// psychoacoustic estimates stay outside the loop.
constexpr int kWarmUpFrames = 16;

std::vector<std::size_t> SplitFrames(const std::string& bytes) {
  std::vector<std::size_t> offsets;
  std::size_t pos = 0;
  while (pos + 4 <= bytes.size()) {
    std::size_t length = Mp3FrameLength(reinterpret_cast<const unsigned char*>(bytes.data() + pos));
    if (length == 0 || pos + length > bytes.size()) {
      break;
    }
    offsets.push_back(pos);
    pos += length;
  }
  return offsets;
}

}  // namespace

std::size_t Mp3FrameLength(const unsigned char* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) {
    return 0;
  }
  int version_bits = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  int layer_bits = (h[1] >> 1) & 3;    // 1: layer 3
  int bitrate_index = (h[2] >> 4) & 15;
  int rate_index = (h[2] >> 2) & 3;
  int padding = (h[2] >> 1) & 1;
  if (version_bits == 1 || layer_bits != 1 || bitrate_index == 0 || bitrate_index == 15 ||
      rate_index == 3) {
    return 0;
  }
  static constexpr int kMpeg1Rates[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                        112, 128, 160, 192, 224, 256, 320};
  static constexpr int kMpeg2Rates[] = {0,  8,  16, 24,  32,  40,  48, 56,
                                        64, 80, 96, 112, 128, 144, 160};
  static constexpr int kSampleRates[] = {44100, 48000, 32000};
  bool mpeg1 = version_bits == 3;
  int bitrate = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[bitrate_index] * 1000;
  int sample_rate = kSampleRates[rate_index] / (mpeg1 ? 1 : (version_bits == 2 ? 2 : 4));
  int coefficient = mpeg1 ? 144 : 72;
  return static_cast<std::size_t>(coefficient * bitrate / sample_rate + padding);
}

std::shared_ptr<const FrameLoop> EncodeMp3Loop(const AudioFormat& format, std::string* error) {
  auto fail = [error](const char* what) -> std::shared_ptr<const FrameLoop> {
    if (error != nullptr) {
      *error = what;
    }
    return nullptr;
  };
  if (format.codec != Codec::kMp3 || format.channels < 1 || format.channels > 2 ||
      format.sample_rate <= 0 || format.tone_hz <= 0) {
    return fail("unsupported audio format");
  }
  LamePtr lame(lame_init());
  if (!lame) {
    return fail("lame_init failed");
  }
  lame_set_in_samplerate(lame.get(), format.sample_rate);
  lame_set_out_samplerate(lame.get(), format.sample_rate);
  lame_set_num_channels(lame.get(), format.channels);
  lame_set_mode(lame.get(), format.channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame.get(), format.bitrate_kbps);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_quality(lame.get(), 7);
  lame_set_disable_reservoir(lame.get(), 1);
  lame_set_bWriteVbrTag(lame.get(), 0);
  lame_set_write_id3tag_automatic(lame.get(), 0);
  if (lame_init_params(lame.get()) < 0) {
    return fail("the MP3 encoder refused the format");
  }
  const int frame_samples = lame_get_framesize(lame.get());
  const long period = static_cast<long>(kLoopFrames) * frame_samples;
  // Periodic over the loop, so the tone goes on without a jump where the loop starts over.
  const long total = period + 2L * kWarmUpFrames * frame_samples;
  std::vector<std::int16_t> left = PeriodicTone(format, period, total);
  std::string encoded;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(1.25 * total + 7200));
  int written = lame_encode_buffer(lame.get(), left.data(), left.data(), static_cast<int>(total),
                                   buffer.data(), static_cast<int>(buffer.size()));
  if (written < 0) {
    return fail("the MP3 encoder failed");
  }
  encoded.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(written));

  std::vector<std::size_t> frames = SplitFrames(encoded);
  // The output lags the input by the encoder delay; frames that far in hold a steady state, and
  // kLoopFrames later the same input comes round again.
  const std::size_t first = kWarmUpFrames / 2;
  if (frames.size() < first + kLoopFrames + 1) {
    return fail("the MP3 encoder gave too few frames");
  }
  auto loop = std::make_shared<FrameLoop>();
  loop->format = format;
  // Constant bit rate: the frame lengths, padding included, add up to exactly the nominal rate.
  loop->byte_rate = format.bitrate_kbps * 125.0;
  std::size_t begin = frames[first];
  std::size_t end = frames[first + kLoopFrames];
  loop->bytes = encoded.substr(begin, end - begin);
  for (std::size_t i = first; i < first + kLoopFrames; ++i) {
    loop->frame_offsets.push_back(frames[i] - begin);
  }
  return loop;
}

}  // namespace kestrune::testbed
