#include "stream/format_finder.h"

#include <array>

#include "stream/adts_frame.h"
#include "stream/mp3_frame.h"
#include "stream/ogg_page.h"

namespace kestrune {
namespace {

constexpr std::uint8_t kVersionMpeg25 = 0;

std::uint8_t VersionBits(std::uint8_t b1) {
  return (b1 >> 3) & 0x03;
}

}  // namespace

std::span<const std::uint8_t> FormatFinder::Stream() const {
  if (state_ != State::kFound) {
    return {};
  }
  return std::span<const std::uint8_t>(bytes_).subspan(offset_);
}

std::span<const std::uint8_t> FormatFinder::Mp3Header() const {
  if (state_ != State::kFound || format_.codec != AudioCodec::kMp3) {
    return {};
  }
  return std::span<const std::uint8_t>(bytes_).subspan(offset_, 4);
}

FormatFinder::State FormatFinder::Feed(std::span<const std::uint8_t> bytes) {
  if (state_ != State::kLooking) {
    if (state_ == State::kFound) {
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    return state_;
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  const std::optional<Candidate> mp3 = ScanMp3();
  const std::optional<Candidate> adts = ScanAdts();
  const std::optional<Candidate> ogg = ScanOgg();
  std::array<const std::optional<Candidate>*, 3> order = {&mp3, &adts, &ogg};
  if (hint_ == FormatHint::kAac) {
    order = {&adts, &mp3, &ogg};
  } else if (hint_ == FormatHint::kOgg) {
    order = {&ogg, &mp3, &adts};
  }
  for (const std::optional<Candidate>* candidate : order) {
    if (*candidate) {
      format_ = (*candidate)->format;
      offset_ = (*candidate)->offset;
      state_ = State::kFound;
      return state_;
    }
  }
  if (bytes_.size() >= kSearchLimit) {
    state_ = State::kRefused;
    bytes_ = {};
  }
  return state_;
}

std::optional<FormatFinder::Candidate> FormatFinder::ScanMp3() {
  const std::span<const std::uint8_t> b(bytes_);
  const std::size_t n = b.size();
  for (; mp3_at_ + 4 <= n; ++mp3_at_) {
    const std::size_t p = mp3_at_;
    if (!IsMp3FrameHeader(b[p], b[p + 1], b[p + 2], b[p + 3])) {
      continue;
    }
    if (mp3_skip_ > 0 && VersionBits(b[p + 1]) != kVersionMpeg25) {
      --mp3_skip_;
      continue;
    }
    if (b[p + 1] == 0xFF) {
      continue;
    }
    const std::size_t length = Mp3FrameLength(b[p + 1], b[p + 2]);
    // The four bytes after the header, and the next frame's header, must be here to judge.
    if (p + 8 > n || p + length + 4 > n) {
      return std::nullopt;
    }
    bool ff_neighbour = false;
    for (std::size_t back = 1; back <= 4 && back <= p; ++back) {
      ff_neighbour = ff_neighbour || b[p - back] == 0xFF;
    }
    for (std::size_t ahead = p + 4; ahead < p + 8; ++ahead) {
      ff_neighbour = ff_neighbour || b[ahead] == 0xFF;
    }
    if (ff_neighbour || length == 0) {
      continue;
    }
    const std::size_t next = p + length;
    if (!IsMp3FrameHeader(b[next], b[next + 1], b[next + 2], b[next + 3]) ||
        (b[next + 1] & 0x1E) != (b[p + 1] & 0x1E) || (b[next + 2] & 0x0C) != (b[p + 2] & 0x0C)) {
      continue;
    }
    StreamFormat format;
    format.codec = AudioCodec::kMp3;
    format.sample_rate = Mp3SampleRate(b[p + 1], b[p + 2]);
    format.channels = ((b[p + 3] >> 6) & 0x03) == 3 ? 1 : 2;
    format.bitrate_kbps = Mp3BitRateKbps(b[p + 1], b[p + 2]);
    format.mpeg_version = 1;
    return Candidate{format, p};
  }
  return std::nullopt;
}

std::optional<FormatFinder::Candidate> FormatFinder::ScanAdts() {
  const std::span<const std::uint8_t> b(bytes_);
  for (; adts_at_ + AdtsHeader::kBytes <= b.size(); ++adts_at_) {
    const std::optional<AdtsHeader> first = ReadAdtsHeader(b.subspan(adts_at_));
    if (!first) {
      continue;
    }
    std::size_t at = adts_at_;
    int run = 0;
    bool broken = false;
    std::optional<AdtsHeader> header = first;
    for (; run < kAdtsRun; ++run) {
      if (at + AdtsHeader::kBytes > b.size()) {
        return std::nullopt;  // judged when more bytes have come
      }
      header = ReadAdtsHeader(b.subspan(at));
      if (!header || !header->SameStreamAs(*first)) {
        broken = true;
        break;
      }
      at += header->frame_length;
    }
    if (broken) {
      continue;
    }
    StreamFormat format;
    format.codec = AudioCodec::kAac;
    format.sample_rate = first->SampleRate();
    format.channels =
        static_cast<std::uint16_t>(first->channel_config == 7 ? 8 : first->channel_config);
    format.mpeg_version = first->mpeg_version;
    return Candidate{format, adts_at_};
  }
  return std::nullopt;
}

std::optional<FormatFinder::Candidate> FormatFinder::ScanOgg() {
  const std::span<const std::uint8_t> b(bytes_);
  while (ogg_at_ < b.size()) {
    OggPage page;
    switch (ReadOggPage(b.subspan(ogg_at_), page)) {
      case OggPageScan::kNeedMore:
        return std::nullopt;
      case OggPageScan::kNotAPage:
        ++ogg_at_;
        continue;
      case OggPageScan::kPage:
        break;
    }
    if (page.IsFirst()) {
      // The identification header is the first page's first packet.
      if (const auto head = ReadOggStreamHead(page.FirstPacket())) {
        StreamFormat format;
        format.codec = head->opus ? AudioCodec::kOpus : AudioCodec::kVorbis;
        format.sample_rate = head->sample_rate;
        format.channels = head->channels;
        return Candidate{format, ogg_at_};
      }
    }
    ogg_at_ += page.length;
  }
  return std::nullopt;
}

}  // namespace kestrune
