#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "aac_loop.h"
#include "ogg_packets.h"
#include "ogg_page.h"

// The readers the tests point at station bodies: Ogg pages and their packets, comment headers,
// ADTS headers and Opus packet lengths, all fed the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune::testbed;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  OggScan scan = ReadOggPages(bytes);
  std::set<std::uint32_t> serials;
  for (const OggPage& page : scan.pages) {
    serials.insert(page.serial);
  }
  for (std::uint32_t serial : serials) {
    for (const std::string& packet : OggPacketsOf(scan.pages, serial)) {
      ParseCommentPacket(packet);
      OpusPacketSamples(packet);
    }
  }
  ParseCommentPacket(bytes);
  OpusPacketSamples(bytes);
  for (std::size_t pos = 0; pos + 7 <= size; ++pos) {
    ParseAdtsHeader(data + pos);
  }
  return 0;
}
