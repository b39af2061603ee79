#include "mp3_fixture.h"

#include <lame/lame.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace kestrune::testing {
namespace {

struct LameDeleter {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

int SampleRateOf(int version_bits, int index) {
  static constexpr int kRates[4][3] = {
      {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  return index < 3 ? kRates[version_bits][index] : 0;
}

int LayerThreeKbps(int version_bits, int index) {
  static constexpr int kMpeg1[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                     112, 128, 160, 192, 224, 256, 320, 0};
  static constexpr int kMpeg2[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                     64, 80, 96, 112, 128, 144, 160, 0};
  return version_bits == 3 ? kMpeg1[index] : kMpeg2[index];
}

}  // namespace

std::vector<std::uint8_t> EncodeTone(const ToneSettings& tone) {
  std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
  if (!lame) {
    throw std::runtime_error("lame_init failed");
  }
  lame_set_num_channels(lame.get(), tone.channels);
  lame_set_in_samplerate(lame.get(), tone.sample_rate);
  lame_set_out_samplerate(lame.get(), tone.sample_rate);
  lame_set_mode(lame.get(), tone.channels == 1 ? MONO : STEREO);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_brate(lame.get(), tone.bitrate_kbps);
  lame_set_bWriteVbrTag(lame.get(), 0);
  lame_set_write_id3tag_automatic(lame.get(), 0);
  lame_set_quality(lame.get(), 7);
  if (lame_init_params(lame.get()) < 0) {
    throw std::runtime_error("lame_init_params refused the tone settings");
  }

  const int samples = tone.sample_rate * tone.milliseconds / 1000;
  std::vector<short> left(static_cast<std::size_t>(samples));
  std::vector<short> right(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / tone.sample_rate;
    left[static_cast<std::size_t>(i)] = static_cast<short>(12000 * std::sin(2 * M_PI * 440 * t));
    right[static_cast<std::size_t>(i)] = static_cast<short>(9000 * std::sin(2 * M_PI * 660 * t));
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(samples) * 5 / 4 + 7200 + 7200);
  const int encoded = lame_encode_buffer(lame.get(), left.data(), right.data(), samples, out.data(),
                                         static_cast<int>(out.size()));
  if (encoded < 0) {
    throw std::runtime_error("lame_encode_buffer failed");
  }
  const int flushed =
      lame_encode_flush(lame.get(), out.data() + encoded, static_cast<int>(out.size()) - encoded);
  if (flushed < 0) {
    throw std::runtime_error("lame_encode_flush failed");
  }
  out.resize(static_cast<std::size_t>(encoded + flushed));
  return out;
}

std::vector<FrameInfo> WalkFrames(std::span<const std::uint8_t> stream) {
  std::vector<FrameInfo> frames;
  std::size_t offset = 0;
  while (offset + 4 <= stream.size()) {
    const std::uint8_t b1 = stream[offset + 1];
    const std::uint8_t b2 = stream[offset + 2];
    const int version = (b1 >> 3) & 3;
    if (stream[offset] != 0xFF || (b1 & 0xE0) != 0xE0 || version == 1 || ((b1 >> 1) & 3) != 1) {
      break;
    }
    const int rate = SampleRateOf(version, (b2 >> 2) & 3);
    const int kbps = LayerThreeKbps(version, b2 >> 4);
    if (rate == 0 || kbps == 0) {
      break;
    }
    FrameInfo frame;
    frame.offset = offset;
    frame.version_bits = version;
    frame.padded = (b2 & 0x02) != 0;
    frame.mono = (stream[offset + 3] >> 6) == 3;
    const int factor = version == 3 ? 144000 : 72000;
    frame.length = static_cast<std::size_t>(factor * kbps / rate + (frame.padded ? 1 : 0));
    if (offset + frame.length > stream.size()) {
      break;
    }
    frames.push_back(frame);
    offset += frame.length;
  }
  return frames;
}

}  // namespace kestrune::testing
