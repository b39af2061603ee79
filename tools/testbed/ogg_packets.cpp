#include "ogg_packets.h"

#include "gst_run.h"

namespace kestrune::testbed {
namespace {

constexpr std::string_view kVorbisComment = "\x03vorbis";
constexpr std::string_view kOpusTags = "OpusTags";
// Packets made before and after the loop, so the encoder's start (short blocks, a bit rate still
// settling) and its flush at the end stay outside it.
constexpr long kWarmUpPackets = 16;
// The loop's length in samples: five seconds at 44.1 kHz, a whole number of Vorbis packets for
// every block size; Opus: 250 packets of 20 ms.
constexpr long kVorbisPeriod = 221184;
constexpr long kOpusPeriod = 240000;
constexpr long kLongestPacket = 2880;  // a Vorbis block of 8192 or a 60 ms Opus packet

void PutLe32(std::string& out, std::size_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// Reads a 32-bit length and that many bytes at `pos`; false when the packet is too short.
bool TakeString(std::string_view packet, std::size_t& pos, std::string& out) {
  if (packet.size() - pos < 4) {
    return false;
  }
  std::size_t length = 0;
  for (int i = 3; i >= 0; --i) {
    length = (length << 8) | static_cast<unsigned char>(packet[pos + static_cast<std::size_t>(i)]);
  }
  pos += 4;
  if (packet.size() - pos < length) {
    return false;
  }
  out.assign(packet.substr(pos, length));
  pos += length;
  return true;
}

std::string EncoderPipeline(const AudioFormat& format) {
  const std::string bits = std::to_string(format.bitrate_kbps * 1000);
  if (format.codec == Codec::kVorbis) {
    return "appsrc name=src ! audioconvert ! vorbisenc managed=true bitrate=" + bits +
           " min-bitrate=" + bits + " max-bitrate=" + bits + " ! appsink name=sink";
  }
  return "appsrc name=src ! audioconvert ! opusenc bitrate=" + bits +
         " bitrate-type=cbr frame-size=20 ! appsink name=sink";
}

}  // namespace

std::int64_t OpusPacketSamples(std::string_view packet) {
  if (packet.empty()) {
    return 0;
  }
  const int toc = static_cast<unsigned char>(packet[0]);
  const int config = toc >> 3;
  static constexpr int kSilk[] = {480, 960, 1920, 2880};
  static constexpr int kHybrid[] = {480, 960};
  static constexpr int kCelt[] = {120, 240, 480, 960};
  const int frame = config < 12   ? kSilk[config % 4]
                    : config < 16 ? kHybrid[config % 2]
                                  : kCelt[config % 4];
  int frames = 1;
  switch (toc & 3) {
    case 0:
      frames = 1;
      break;
    case 1:
    case 2:
      frames = 2;
      break;
    default:
      if (packet.size() < 2) {
        return 0;
      }
      frames = static_cast<unsigned char>(packet[1]) & 0x3F;
  }
  const std::int64_t samples = std::int64_t{frame} * frames;
  return samples > 5760 ? 0 : samples;  // at most 120 ms in one packet
}

std::string CommentPacket(Codec codec, std::string_view vendor,
                          std::span<const std::string> comments) {
  std::string packet(codec == Codec::kOpus ? kOpusTags : kVorbisComment);
  PutLe32(packet, vendor.size());
  packet.append(vendor);
  PutLe32(packet, comments.size());
  for (const std::string& comment : comments) {
    PutLe32(packet, comment.size());
    packet.append(comment);
  }
  if (codec != Codec::kOpus) {
    packet.push_back('\x01');  // framing bit
  }
  return packet;
}

std::optional<CommentHeader> ParseCommentPacket(std::string_view packet) {
  CommentHeader header;
  std::size_t pos = 0;
  if (packet.starts_with(kVorbisComment)) {
    header.codec = Codec::kVorbis;
    pos = kVorbisComment.size();
  } else if (packet.starts_with(kOpusTags)) {
    header.codec = Codec::kOpus;
    pos = kOpusTags.size();
  } else {
    return std::nullopt;
  }
  if (!TakeString(packet, pos, header.vendor) || packet.size() - pos < 4) {
    return std::nullopt;
  }
  std::size_t count = 0;
  for (int i = 3; i >= 0; --i) {
    count = (count << 8) | static_cast<unsigned char>(packet[pos + static_cast<std::size_t>(i)]);
  }
  pos += 4;
  for (std::size_t i = 0; i < count; ++i) {
    std::string comment;
    if (!TakeString(packet, pos, comment)) {
      return std::nullopt;
    }
    header.comments.push_back(std::move(comment));
  }
  if (header.codec == Codec::kVorbis && (pos == packet.size() || (packet[pos] & 1) == 0)) {
    return std::nullopt;  // the framing bit must be set
  }
  return header;
}

std::shared_ptr<const OggPackets> EncodeOggPackets(const AudioFormat& format, std::string* error) {
  auto fail = [error](std::string what) -> std::shared_ptr<const OggPackets> {
    if (error != nullptr) {
      *error = std::move(what);
    }
    return nullptr;
  };
  if (!IsOgg(format.codec) || format.channels < 1 || format.channels > 2 ||
      format.sample_rate <= 0 || format.tone_hz <= 0 || format.bitrate_kbps <= 0 ||
      (format.codec == Codec::kOpus && format.sample_rate != 48000)) {
    return fail("unsupported audio format");
  }
  const bool vorbis = format.codec == Codec::kVorbis;
  const long period = vorbis ? kVorbisPeriod : kOpusPeriod;
  const long total = period + 2 * kWarmUpPackets * kLongestPacket;
  const RawTone tone = RawPeriodicTone(format, period, total);
  GstRunResult run = RunGstPipeline(EncoderPipeline(format), tone.caps, tone.bytes);
  if (!run) {
    return fail(std::string(CodecName(format.codec)) + " encoder failed: " + run.error);
  }
  auto packets = std::make_shared<OggPackets>();
  packets->format = format;
  packets->first_packet_primes = vorbis;
  packets->granule_rate = format.sample_rate;
  // Both encoders name their headers in the caps; Vorbis sends them as buffers as well.
  const std::size_t header_count = vorbis ? 3 : 2;
  if (run.stream_headers.size() != header_count) {
    return fail("the encoder gave no stream headers");
  }
  packets->identification = run.stream_headers[0];
  std::optional<CommentHeader> comments = ParseCommentPacket(run.stream_headers[1]);
  if (!comments || comments->codec != format.codec) {
    return fail("the encoder's comment header does not read");
  }
  packets->vendor = comments->vendor;
  if (vorbis) {
    packets->setup = run.stream_headers[2];
  }

  // The samples each audio packet stands for: Vorbis granule positions move on by them (the
  // buffers carry them), Opus packets say so in their first byte.
  std::vector<std::string> audio;
  std::vector<std::int64_t> samples;
  std::uint64_t last_granule = 0;
  for (GstRunResult::Buffer& buffer : run.buffers) {
    if (buffer.header) {
      continue;
    }
    samples.push_back(vorbis ? static_cast<std::int64_t>(buffer.offset_end - last_granule)
                             : OpusPacketSamples(buffer.bytes));
    last_granule = buffer.offset_end;
    audio.push_back(std::move(buffer.bytes));
  }
  const std::size_t first = kWarmUpPackets;
  if (audio.size() <= first) {
    return fail("the encoder gave too few packets");
  }
  const std::int64_t packet_samples = samples[first];
  // A steady tone keeps a steady block size; only then are packets a period apart alike.
  if (packet_samples <= 0 || period % packet_samples != 0) {
    return fail("the encoder's packets do not divide the loop");
  }
  const std::size_t count = static_cast<std::size_t>(period / packet_samples);
  if (audio.size() < first + count + 1) {
    return fail("the encoder gave too few packets");
  }
  for (std::size_t i = first; i <= first + count; ++i) {
    if (samples[i] != packet_samples) {
      return fail("the encoder's packets change their length");
    }
  }
  packets->packet_samples = packet_samples;
  packets->audio.assign(audio.begin() + static_cast<long>(first),
                        audio.begin() + static_cast<long>(first + count));
  return packets;
}

}  // namespace kestrune::testbed
