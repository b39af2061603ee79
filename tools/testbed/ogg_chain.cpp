#include "ogg_chain.h"

#include <algorithm>
#include <cmath>

#include "ogg_page.h"

namespace kestrune::testbed {
namespace {

// libogg closes a page once it holds about 4 KiB, as the encoders feeding Icecast do.
constexpr std::size_t kPageTarget = 4096;
constexpr std::size_t kMaxSegments = 255;
// Consecutive serial numbers a large odd step apart: every one differs from the last 2^32 - 1.
constexpr std::uint32_t kSerialStep = 0x9E3779B9u;

std::size_t Segments(std::size_t packet_size) {
  return packet_size / 255 + 1;
}

// How many packets from `pos` round the loop go on the next audio page: at least one, then more
// while the page is short of the target and its lacing values last, at most `limit`.
std::size_t PacketsForPage(const std::vector<std::string>& audio, std::size_t pos,
                           std::size_t limit) {
  std::size_t count = 0;
  std::size_t body = 0;
  std::size_t segments = 0;
  while (count < limit) {
    const std::string& packet = audio[(pos + count) % audio.size()];
    if (count > 0 && (body >= kPageTarget || segments + Segments(packet.size()) > kMaxSegments)) {
      break;
    }
    body += packet.size();
    segments += Segments(packet.size());
    ++count;
  }
  return count;
}

}  // namespace

std::vector<std::string> OggChain::TitleComments(const std::string& title) {
  const std::size_t dash = title.find(" - ");
  if (dash == std::string::npos) {
    return {"TITLE=" + title};
  }
  return {"ARTIST=" + title.substr(0, dash), "TITLE=" + title.substr(dash + 3)};
}

OggChain::OggChain(std::shared_ptr<const OggPackets> packets, Options options)
    : packets_(std::move(packets)),
      options_(std::move(options)),
      packets_per_stream_(
          options_.titles.empty()
              ? 0
              : static_cast<std::size_t>(
                    std::max(1.0, std::round(options_.title_seconds * packets_->granule_rate /
                                             static_cast<double>(packets_->packet_samples))))) {
  const double packet_seconds =
      static_cast<double>(packets_->packet_samples) / packets_->granule_rate;
  // One loop of audio pages as MakeAudioPage makes them, header and lacing included.
  std::size_t loop_bytes = 0;
  const std::vector<std::string>& audio = packets_->audio;
  for (std::size_t pos = 0; pos < audio.size();) {
    const std::size_t count = PacketsForPage(audio, pos, audio.size() - pos);
    loop_bytes += 27;
    for (std::size_t i = pos; i < pos + count; ++i) {
      loop_bytes += Segments(audio[i].size()) + audio[i].size();
    }
    pos += count;
  }
  bytes_per_second_ = static_cast<double>(loop_bytes) / (packet_seconds * audio.size());
  if (packets_per_stream_ > 0) {
    MakeHeaderPages();
    bytes_per_second_ += static_cast<double>(page_.size()) /
                         (packet_seconds * static_cast<double>(packets_per_stream_));
  }
  page_.clear();
  sequence_ = 0;

  if (options_.start_mid_stream) {
    MakeHeaderPages();
    headers_sent_ = true;
    const std::size_t half =
        packets_per_stream_ > 0 ? std::max<std::size_t>(1, packets_per_stream_ / 2) : audio.size();
    while (stream_ == 0 && packet_in_stream_ < half) {
      MakeAudioPage();
    }
    page_.clear();
  }
}

std::uint32_t OggChain::Serial() const {
  return options_.first_serial + static_cast<std::uint32_t>(stream_) * kSerialStep;
}

void OggChain::MakeHeaderPages() {
  packet_in_stream_ = 0;
  granule_ = 0;
  sequence_ = 0;
  std::vector<std::string> comments;
  if (!options_.titles.empty()) {
    comments = TitleComments(options_.titles[stream_ % options_.titles.size()]);
  }
  const std::string comment = CommentPacket(packets_->format.codec, packets_->vendor, comments);
  const OggPacketRef identification[] = {{packets_->identification, 0}};
  AppendOggPages(identification, Serial(), sequence_, true, false, page_);
  // The comment (and setup) header end their page: audio begins on a fresh one.
  std::vector<OggPacketRef> rest = {{comment, 0}};
  if (!packets_->setup.empty()) {
    rest.push_back({packets_->setup, 0});
  }
  AppendOggPages(rest, Serial(), sequence_, false, false, page_);
}

void OggChain::MakeAudioPage() {
  const std::vector<std::string>& audio = packets_->audio;
  const std::size_t limit =
      packets_per_stream_ > 0 ? packets_per_stream_ - packet_in_stream_ : audio.size();
  const std::size_t count = PacketsForPage(audio, loop_pos_, limit);
  std::vector<OggPacketRef> refs;
  for (std::size_t i = 0; i < count; ++i) {
    if (packet_in_stream_ > 0 || !packets_->first_packet_primes) {
      granule_ += packets_->packet_samples;
    }
    ++packet_in_stream_;
    refs.push_back({audio[loop_pos_], granule_});
    loop_pos_ = (loop_pos_ + 1) % audio.size();
  }
  const bool last = packets_per_stream_ > 0 && packet_in_stream_ == packets_per_stream_;
  AppendOggPages(refs, Serial(), sequence_, false, last, page_);
  if (last) {
    ++stream_;
    headers_sent_ = false;
  }
}

void OggChain::MakePages() {
  if (!headers_sent_) {
    MakeHeaderPages();
    headers_sent_ = true;
  } else {
    MakeAudioPage();
  }
}

void OggChain::Append(std::size_t count, std::string& out) {
  while (count > 0) {
    if (page_pos_ == page_.size()) {
      page_.clear();
      page_pos_ = 0;
      MakePages();
    }
    const std::size_t take = std::min(count, page_.size() - page_pos_);
    out.append(page_, page_pos_, take);
    page_pos_ += take;
    count -= take;
  }
}

}  // namespace kestrune::testbed
