#include "ogg_page.h"

#include <array>

namespace kestrune::testbed {
namespace {

constexpr std::size_t kHeaderSize = 27;
constexpr std::size_t kMaxSegments = 255;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
    }
    table[i] = r;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

void PutLe(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

std::uint64_t GetLe(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Writes one page of `lacing` values and `body`, checksum included.
void AppendPage(std::uint8_t flags, std::int64_t granule, std::uint32_t serial,
                std::uint32_t sequence, std::span<const std::uint8_t> lacing, std::string_view body,
                std::string& out) {
  const std::size_t start = out.size();
  out.append("OggS");
  out.push_back('\0');  // version
  out.push_back(static_cast<char>(flags));
  out.append(kHeaderSize - 6, '\0');  // granule, serial, sequence, checksum; segment count
  PutLe(out, start + 6, static_cast<std::uint64_t>(granule), 8);
  PutLe(out, start + 14, serial, 4);
  PutLe(out, start + 18, sequence, 4);
  out[start + 26] = static_cast<char>(lacing.size());
  out.append(lacing.begin(), lacing.end());
  out.append(body);
  PutLe(out, start + 22, OggCrc(std::string_view(out).substr(start)), 4);
}

}  // namespace

std::uint32_t OggCrc(std::string_view bytes) {
  std::uint32_t crc = 0;
  for (char c : bytes) {
    crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ static_cast<unsigned char>(c)) & 0xFF];
  }
  return crc;
}

void AppendOggPages(std::span<const OggPacketRef> packets, std::uint32_t serial,
                    std::uint32_t& sequence, bool bos, bool eos, std::string& out) {
  std::vector<std::uint8_t> lacing;
  std::string body;
  std::int64_t granule = -1;
  bool continued = false;  // the page being filled begins inside a packet
  bool first_page = true;
  auto flush = [&](bool last) {
    std::uint8_t flags = (continued ? kOggContinued : 0) | (bos && first_page ? kOggBos : 0) |
                         (eos && last ? kOggEos : 0);
    AppendPage(flags, granule, serial, sequence++, lacing, body, out);
    lacing.clear();
    body.clear();
    granule = -1;
    first_page = false;
  };
  for (std::size_t p = 0; p < packets.size(); ++p) {
    std::string_view data = packets[p].data;
    // A packet is a run of 255-byte segments ended by one shorter segment (possibly empty).
    for (std::size_t pos = 0;;) {
      if (lacing.size() == kMaxSegments) {
        flush(false);
        continued = pos > 0;
      }
      const std::size_t take = std::min<std::size_t>(255, data.size() - pos);
      lacing.push_back(static_cast<std::uint8_t>(take));
      body.append(data.substr(pos, take));
      pos += take;
      if (take < 255) {
        granule = packets[p].granule;
        break;
      }
    }
  }
  if (!lacing.empty() || first_page) {
    flush(true);
  }
}

OggScan ReadOggPages(std::string_view bytes) {
  OggScan scan;
  std::size_t pos = 0;
  while (pos + kHeaderSize <= bytes.size() && bytes.substr(pos, 4) == "OggS" &&
         bytes[pos + 4] == '\0') {
    const std::size_t segments = static_cast<unsigned char>(bytes[pos + 26]);
    if (pos + kHeaderSize + segments > bytes.size()) {
      break;
    }
    OggPage page;
    page.offset = pos;
    page.flags = static_cast<std::uint8_t>(bytes[pos + 5]);
    page.granule = static_cast<std::int64_t>(GetLe(bytes, pos + 6, 8));
    page.serial = static_cast<std::uint32_t>(GetLe(bytes, pos + 14, 4));
    page.sequence = static_cast<std::uint32_t>(GetLe(bytes, pos + 18, 4));
    std::size_t body_size = 0;
    for (std::size_t i = 0; i < segments; ++i) {
      page.lacing.push_back(static_cast<std::uint8_t>(bytes[pos + kHeaderSize + i]));
      body_size += page.lacing.back();
    }
    const std::size_t size = kHeaderSize + segments + body_size;
    if (pos + size > bytes.size()) {
      break;
    }
    page.body = std::string(bytes.substr(pos + kHeaderSize + segments, body_size));
    std::string copy(bytes.substr(pos, size));
    PutLe(copy, 22, 0, 4);
    page.crc_ok = OggCrc(copy) == GetLe(bytes, pos + 22, 4);
    scan.pages.push_back(std::move(page));
    pos += size;
  }
  scan.end = pos;
  return scan;
}

std::vector<std::string> OggPacketsOf(std::span<const OggPage> pages, std::uint32_t serial) {
  std::vector<std::string> packets;
  std::string open;
  bool have_start = false;  // `open` began on a page read here
  for (const OggPage& page : pages) {
    if (page.serial != serial) {
      continue;
    }
    if ((page.flags & kOggContinued) == 0) {
      open.clear();
      have_start = true;
    }
    std::size_t pos = 0;
    for (std::uint8_t segment : page.lacing) {
      open.append(page.body, pos, segment);
      pos += segment;
      if (segment < 255) {
        if (have_start) {
          packets.push_back(open);
        }
        open.clear();
        have_start = true;
      }
    }
  }
  return packets;
}

std::vector<std::vector<OggPage>> SplitOggStreams(const std::vector<OggPage>& pages) {
  std::vector<std::vector<OggPage>> streams;
  for (const OggPage& page : pages) {
    if (streams.empty() || page.serial != streams.back().back().serial) {
      streams.emplace_back();
    }
    streams.back().push_back(page);
  }
  return streams;
}

}  // namespace kestrune::testbed
