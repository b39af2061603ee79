#include "format_fixture.h"

#include <cstring>

#include "stream/ogg_page.h"

namespace kestrune::testing {

std::vector<std::uint8_t> Filler(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(count);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
    if (byte == 0xFF || byte == 'O') {
      byte = 0x5A;
    }
  }
  return bytes;
}

Framed MakeAdts(const AdtsSettings& settings) {
  Framed out;
  for (int i = 0; i < settings.frames; ++i) {
    const std::size_t length =
        settings.lengths[static_cast<std::size_t>(i) % settings.lengths.size()];
    out.offsets.push_back(out.bytes.size());
    std::uint8_t header[7] = {};
    header[0] = 0xFF;
    header[1] = static_cast<std::uint8_t>(0xF0 | (settings.mpeg_version == 2 ? 0x08 : 0) |
                                          (settings.crc ? 0 : 1));
    header[2] =
        static_cast<std::uint8_t>((settings.profile << 6) | (settings.sample_rate_index << 2) |
                                  ((settings.channel_config >> 2) & 1));
    header[3] =
        static_cast<std::uint8_t>(((settings.channel_config & 3) << 6) | ((length >> 11) & 3));
    header[4] = static_cast<std::uint8_t>((length >> 3) & 0xFF);
    header[5] = static_cast<std::uint8_t>(((length & 7) << 5) | 0x1F);
    header[6] = 0xFC;  // buffer fullness all ones (variable rate), one raw data block
    out.bytes.insert(out.bytes.end(), header, header + 7);
    const std::vector<std::uint8_t> payload = Filler(length - 7, static_cast<std::uint32_t>(i + 7));
    out.bytes.insert(out.bytes.end(), payload.begin(), payload.end());
  }
  return out;
}

std::vector<std::uint8_t> MakeOggPage(std::uint8_t flags, std::int64_t granule,
                                      std::uint32_t serial, std::uint32_t sequence,
                                      const std::vector<std::vector<std::uint8_t>>& packets) {
  std::vector<std::uint8_t> lacing;
  std::vector<std::uint8_t> body;
  for (const auto& packet : packets) {
    std::size_t left = packet.size();
    while (left >= 255) {
      lacing.push_back(255);
      left -= 255;
    }
    lacing.push_back(static_cast<std::uint8_t>(left));
    body.insert(body.end(), packet.begin(), packet.end());
  }
  std::vector<std::uint8_t> page = {'O', 'g', 'g', 'S', 0, flags};
  const auto put = [&page](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      page.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  };
  put(static_cast<std::uint64_t>(granule), 8);
  put(serial, 4);
  put(sequence, 4);
  put(0, 4);
  page.push_back(static_cast<std::uint8_t>(lacing.size()));
  page.insert(page.end(), lacing.begin(), lacing.end());
  page.insert(page.end(), body.begin(), body.end());
  const std::uint32_t crc = OggChecksum(page);
  for (int i = 0; i < 4; ++i) {
    page[22 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
  return page;
}

namespace {

std::vector<std::uint8_t> Text(std::string_view text) {
  return {text.begin(), text.end()};
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

}  // namespace

Framed MakeOgg(const OggSettings& settings) {
  std::vector<std::uint8_t> head;
  std::vector<std::uint8_t> comments;
  if (settings.opus) {
    head = Text("OpusHead");
    head.push_back(1);
    head.push_back(static_cast<std::uint8_t>(settings.channels));
    head.push_back(0x38);  // pre-skip 312
    head.push_back(0x01);
    PutLe32(head, 48000);
    head.insert(head.end(), {0, 0, 0});
    comments = Text("OpusTags");
  } else {
    head = Text("\x01vorbis");
    PutLe32(head, 0);
    head.push_back(static_cast<std::uint8_t>(settings.channels));
    PutLe32(head, settings.sample_rate);
    for (int i = 0; i < 3; ++i) {
      PutLe32(head, 0);
    }
    head.push_back(0xB8);
    head.push_back(1);
    comments = Text("\x03vorbis");
  }
  const std::string vendor = "kestrune test";
  PutLe32(comments, static_cast<std::uint32_t>(vendor.size()));
  comments.insert(comments.end(), vendor.begin(), vendor.end());
  PutLe32(comments, static_cast<std::uint32_t>(settings.comments.size()));
  for (const std::string& comment : settings.comments) {
    PutLe32(comments, static_cast<std::uint32_t>(comment.size()));
    comments.insert(comments.end(), comment.begin(), comment.end());
  }
  if (!settings.opus) {
    comments.push_back(1);  // framing bit
  }

  Framed out;
  std::uint32_t sequence = 0;
  const auto add = [&](std::uint8_t flags, std::int64_t granule,
                       const std::vector<std::vector<std::uint8_t>>& packets) {
    out.offsets.push_back(out.bytes.size());
    const auto page = MakeOggPage(flags, granule, settings.serial, sequence++, packets);
    out.bytes.insert(out.bytes.end(), page.begin(), page.end());
  };
  add(OggPage::kFirst, 0, {head});
  std::vector<std::vector<std::uint8_t>> header_packets = {comments};
  if (!settings.opus) {
    std::vector<std::uint8_t> setup = Text("\x05vorbis");
    const auto filler = Filler(300, 99);
    setup.insert(setup.end(), filler.begin(), filler.end());
    header_packets.push_back(setup);
  }
  add(0, 0, header_packets);
  std::int64_t granule = 0;
  for (int i = 0; i < settings.audio_pages; ++i) {
    granule += settings.samples_per_page;
    const std::uint8_t flags = i + 1 == settings.audio_pages ? OggPage::kLast : 0;
    add(flags, granule, {Filler(settings.page_body, static_cast<std::uint32_t>(1000 + i))});
  }
  return out;
}

}  // namespace kestrune::testing
