#include "stream/ogg_page.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text_convert.h"

namespace kestrune {
namespace {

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

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::span<const std::uint8_t> OggPage::FirstPacket() const {
  std::size_t length = 0;
  for (const std::uint8_t lace : lacing) {
    length += lace;
    if (lace < 255) {
      break;
    }
  }
  return body.first(std::min(length, body.size()));
}

std::uint32_t OggChecksum(std::span<const std::uint8_t> page) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const std::uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
    crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}

OggPageScan ReadOggPage(std::span<const std::uint8_t> bytes, OggPage& page, bool checked) {
  static constexpr std::string_view kCapture = "OggS";
  if (bytes.empty()) {
    return OggPageScan::kNeedMore;
  }
  const std::size_t have = std::min(bytes.size(), kCapture.size());
  if (std::memcmp(bytes.data(), kCapture.data(), have) != 0) {
    return OggPageScan::kNotAPage;
  }
  if (bytes.size() > 4 && bytes[4] != 0) {
    return OggPageScan::kNotAPage;  // stream structure version
  }
  if (bytes.size() > 5 && (bytes[5] & ~0x07) != 0) {
    return OggPageScan::kNotAPage;
  }
  if (bytes.size() < OggPage::kHeaderBytes) {
    return OggPageScan::kNeedMore;
  }
  const std::size_t segments = bytes[26];
  const std::size_t header = OggPage::kHeaderBytes + segments;
  if (bytes.size() < header) {
    return OggPageScan::kNeedMore;
  }
  std::size_t body = 0;
  for (std::size_t i = 0; i < segments; ++i) {
    body += bytes[OggPage::kHeaderBytes + i];
  }
  if (bytes.size() < header + body) {
    return OggPageScan::kNeedMore;
  }
  const auto whole = bytes.first(header + body);
  if (!checked && OggChecksum(whole) != ReadLe32(whole, 22)) {
    return OggPageScan::kNotAPage;
  }
  page.flags = bytes[5];
  std::uint64_t granule = 0;
  for (int i = 7; i >= 0; --i) {
    granule = (granule << 8) | bytes[6 + static_cast<std::size_t>(i)];
  }
  page.granule = static_cast<std::int64_t>(granule);
  page.serial = ReadLe32(bytes, 14);
  page.lacing = bytes.subspan(OggPage::kHeaderBytes, segments);
  page.body = bytes.subspan(header, body);
  page.length = header + body;
  return OggPageScan::kPage;
}

std::optional<OggStreamHead> ReadOggStreamHead(std::span<const std::uint8_t> packet) {
  OggStreamHead head;
  if (StartsWith(packet, "\x01vorbis") && packet.size() >= 30) {
    head.channels = packet[11];
    head.sample_rate = ReadLe32(packet, 12);
  } else if (StartsWith(packet, "OpusHead") && packet.size() >= 19) {
    head.opus = true;
    head.channels = packet[9];
    head.sample_rate = 48000;
  } else {
    return std::nullopt;
  }
  if (head.channels == 0 || head.sample_rate == 0) {
    return std::nullopt;
  }
  return head;
}

std::optional<std::string> ReadOggCommentTitle(std::span<const std::uint8_t> packet) {
  std::size_t at = 0;
  if (StartsWith(packet, "\x03vorbis")) {
    at = 7;
  } else if (StartsWith(packet, "OpusTags")) {
    at = 8;
  } else {
    return std::nullopt;
  }
  // Each length is checked against what is left, so a cut or lying packet ends the reading.
  const auto read_length = [&](std::size_t& length) {
    if (packet.size() - at < 4) {
      return false;
    }
    length = ReadLe32(packet, at);
    at += 4;
    return true;
  };
  std::size_t vendor = 0;
  if (!read_length(vendor) || vendor > packet.size() - at) {
    return std::string();
  }
  at += vendor;
  std::size_t count = 0;
  if (!read_length(count)) {
    return std::string();
  }
  std::string artist;
  std::string title;
  const auto add = [](std::string& field, std::string_view value) {
    if (!field.empty()) {
      field += ", ";
    }
    field += value;
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = 0;
    if (!read_length(length) || length > packet.size() - at) {
      break;
    }
    const std::string_view entry(reinterpret_cast<const char*>(packet.data() + at), length);
    at += length;
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    const std::string_view name = entry.substr(0, equals);
    const std::string_view value = entry.substr(equals + 1);
    if (value.empty()) {
      continue;
    }
    if (EqualsIgnoreAsciiCase(name, "ARTIST")) {
      add(artist, value);
    } else if (EqualsIgnoreAsciiCase(name, "TITLE")) {
      add(title, value);
    }
  }
  std::string text = artist.empty() ? title : (title.empty() ? artist : artist + " - " + title);
  if (text.size() > kMaxOggTitleBytes) {
    // Cut where a character begins, so the text stays whole UTF-8 when it was.
    std::size_t end = kMaxOggTitleBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    text.resize(end);
  }
  return text;
}

}  // namespace kestrune
