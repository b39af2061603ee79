#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ogg_packets.h"

namespace kestrune::testbed {

// The bytes of an Ogg mount on Icecast 2 whose source client starts a new logical stream for
// every song: each title is a logical stream of its own (BOS page with the identification header,
// the comment header with ARTIST= and TITLE=, the Vorbis setup header, `title_seconds` of audio
// pages, EOS page) with a serial number of its own, one after the other, the titles in turn.
// Without titles it is one logical stream that never ends. Owned by one connection's thread.
class OggChain {
 public:
  struct Options {
    std::vector<std::string> titles;
    double title_seconds = 4.0;
    std::uint32_t first_serial = 1;
    // Begins halfway through the first logical stream, without its header pages, as a relay
    // that drops them would.
    bool start_mid_stream = false;
  };

  OggChain(std::shared_ptr<const OggPackets> packets, Options options);

  // Appends the next `count` bytes of the stream to `out`.
  void Append(std::size_t count, std::string& out);

  // Bytes per second of audio, header pages included: one loop of audio pages measured, plus one
  // title's header pages spread over its audio.
  double BytesPerSecond() const { return bytes_per_second_; }

  // The comments that name a title: "Artist - Song" gives ARTIST=Artist and TITLE=Song, a title
  // without " - " only TITLE=.
  static std::vector<std::string> TitleComments(const std::string& title);

 private:
  // Puts the next page or pages of the stream into page_.
  void MakePages();
  void MakeHeaderPages();
  void MakeAudioPage();
  std::uint32_t Serial() const;

  const std::shared_ptr<const OggPackets> packets_;
  const Options options_;
  const std::size_t packets_per_stream_;  // 0: one endless logical stream
  double bytes_per_second_ = 0.0;

  std::size_t stream_ = 0;            // logical streams begun before the current one
  std::size_t packet_in_stream_ = 0;  // audio packets of the current one paged so far
  bool headers_sent_ = false;         // of the current logical stream
  std::size_t loop_pos_ = 0;          // next audio packet of the loop
  std::uint32_t sequence_ = 0;        // next page's sequence number
  std::int64_t granule_ = 0;          // granule position after the last packet paged
  std::string page_;                  // made but not yet handed out ...
  std::size_t page_pos_ = 0;          // ... from here on
};

}  // namespace kestrune::testbed
