#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrune {

// One Ogg page (RFC 3533) as it lies in a byte stream. A view: `bytes` points into the caller's
// buffer and is only valid as long as that is.
struct OggPage {
  static constexpr std::size_t kHeaderBytes = 27;
  static constexpr std::size_t kMaxBytes = kHeaderBytes + 255 + 255 * 255;
  static constexpr std::uint8_t kContinued = 0x01;
  static constexpr std::uint8_t kFirst = 0x02;  // beginning of a logical stream
  static constexpr std::uint8_t kLast = 0x04;   // end of a logical stream

  std::uint8_t flags = 0;
  std::int64_t granule = -1;  // -1: no packet ends on this page
  std::uint32_t serial = 0;
  std::span<const std::uint8_t> lacing;  // one value per segment
  std::span<const std::uint8_t> body;
  std::size_t length = 0;  // header, lacing and body

  bool IsFirst() const { return (flags & kFirst) != 0; }
  // The bytes of the page's first packet that lie on this page (all of it unless it goes on on
  // the next page).
  std::span<const std::uint8_t> FirstPacket() const;
};

enum class OggPageScan {
  kPage,      // a whole page with a correct checksum
  kNeedMore,  // the bytes so far begin like a page but end before it does
  kNotAPage,  // no page starts here
};

// Reads the page at the start of `bytes`, checksum included unless the caller checked this very
// page before (`checked`).
OggPageScan ReadOggPage(std::span<const std::uint8_t> bytes, OggPage& page, bool checked = false);

// The page checksum: CRC-32 with polynomial 0x04C11DB7, no reflection, initial value 0, over
// the page with its checksum field taken as zero.
std::uint32_t OggChecksum(std::span<const std::uint8_t> page);

// What the first packet of a logical stream says about it.
struct OggStreamHead {
  bool opus = false;              // Opus; otherwise Vorbis
  std::uint32_t sample_rate = 0;  // Vorbis: the stream's; Opus: always 48000, its granule rate
  std::uint16_t channels = 0;
};

// Reads a Vorbis identification header or an OpusHead packet. None for anything else.
std::optional<OggStreamHead> ReadOggStreamHead(std::span<const std::uint8_t> packet);

inline constexpr std::size_t kMaxOggTitleBytes = 1024;

// The title a Vorbis comment header ("\x03vorbis...") or an OpusTags packet names:
// "ARTIST - TITLE", or TITLE alone, or ARTIST alone; empty when it names neither. Field names are
// matched in any letter case; several values of one field are joined with ", ". A packet cut
// short (only its beginning was kept) is read as far as it goes. None when the packet is no
// comment header. The text is as the stream has it (UTF-8 by the format's rules, unchecked), cut
// to at most kMaxOggTitleBytes where a character begins; far more than a title shows.
std::optional<std::string> ReadOggCommentTitle(std::span<const std::uint8_t> packet);

}  // namespace kestrune
