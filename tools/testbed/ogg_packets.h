#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio_format.h"

namespace kestrune::testbed {

// What a station's Ogg pages are made of: the codec's header packets and a loop of audio packets.
// Every logical stream gets the identification header, a comment header naming its own title,
// for Vorbis the setup header, then audio packets taken round the loop. Immutable once made;
// shared between connections.
struct OggPackets {
  AudioFormat format;
  std::string identification;       // "\x01vorbis..." or "OpusHead..."
  std::string vendor;               // the encoder's, from its comment header
  std::string setup;                // "\x05vorbis..."; empty for Opus
  std::vector<std::string> audio;   // the tone repeats with the loop, so it plays round seamlessly
  std::int64_t packet_samples = 0;  // granule units each audio packet adds
  // Vorbis: the first audio packet of a logical stream only fills the decoder's window and adds
  // nothing to the granule position.
  bool first_packet_primes = false;
  int granule_rate = 0;  // granule units per second: the sample rate; 48000 for Opus
};

// Encodes about five seconds of the tone with GStreamer's vorbisenc (bit rate managed to the
// station's: Icecast Vorbis streams are often VBR, but a steady rate keeps the packets alike) or
// opusenc (CBR, 20 ms packets, 48 kHz only). None when the encoder is missing or refuses the
// format, with `error` set.
std::shared_ptr<const OggPackets> EncodeOggPackets(const AudioFormat& format, std::string* error);

// Samples (at 48 kHz) in an Opus packet, from its TOC byte (RFC 6716, 3.1); 0 when malformed.
std::int64_t OpusPacketSamples(std::string_view packet);

// A comment header: Vorbis ("\x03vorbis", then the framing bit) or Opus ("OpusTags"), with
// `comments` in the form "KEY=value".
std::string CommentPacket(Codec codec, std::string_view vendor,
                          std::span<const std::string> comments);

struct CommentHeader {
  Codec codec = Codec::kVorbis;
  std::string vendor;
  std::vector<std::string> comments;
};
// Reads either kind of comment header; none when the packet is not a well-formed one.
std::optional<CommentHeader> ParseCommentPacket(std::string_view packet);

}  // namespace kestrune::testbed
