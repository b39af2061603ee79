#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::testbed {

// Ogg pages (RFC 3533): the writer behind the test bed's Ogg stations, and a reader for what
// they send.

// Header type flags of a page.
inline constexpr std::uint8_t kOggContinued = 0x01;  // the first packet began on an earlier page
inline constexpr std::uint8_t kOggBos = 0x02;        // first page of a logical stream
inline constexpr std::uint8_t kOggEos = 0x04;        // last page of a logical stream

// The page checksum: CRC-32 with polynomial 0x04C11DB7, no reflection, initial value and final
// XOR 0, computed over the whole page with its checksum field set to zero.
std::uint32_t OggCrc(std::string_view bytes);

struct OggPacketRef {
  std::string_view data;
  std::int64_t granule = 0;  // granule position once this packet is complete
};

// Appends pages carrying `packets`, whole and in order, to `out`: one page unless 255 lacing
// values do not hold them, in which case a packet goes on on the next page. The first page is
// flagged BOS when `bos`, the last EOS when `eos`. A page's granule position is that of the last
// packet it completes, -1 when it completes none. `sequence` numbers the first page and moves on
// past the last.
void AppendOggPages(std::span<const OggPacketRef> packets, std::uint32_t serial,
                    std::uint32_t& sequence, bool bos, bool eos, std::string& out);

struct OggPage {
  std::size_t offset = 0;  // where it starts in the bytes read
  std::uint8_t flags = 0;
  std::int64_t granule = 0;
  std::uint32_t serial = 0;
  std::uint32_t sequence = 0;
  bool crc_ok = false;
  std::vector<std::uint8_t> lacing;
  std::string body;
};

struct OggScan {
  std::vector<OggPage> pages;
  std::size_t end = 0;  // where reading stopped: the end of the last whole page
};

// The pages back to back from the start of `bytes`, up to the first byte that does not begin a
// version 0 page ("OggS") or a page cut short.
OggScan ReadOggPages(std::string_view bytes);

// The packets of logical stream `serial` in `pages`, joined across pages. A packet that goes on
// past the last page is left out, and so is the part of one that began before the first page.
std::vector<std::string> OggPacketsOf(std::span<const OggPage> pages, std::uint32_t serial);

// The pages of each logical stream, in the order they came (a chain's streams one after another).
std::vector<std::vector<OggPage>> SplitOggStreams(const std::vector<OggPage>& pages);

}  // namespace kestrune::testbed
