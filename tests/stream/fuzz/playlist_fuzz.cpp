#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text_convert.h"
#include "stream/playlist.h"
#include "stream/station_address.h"

// Whatever a server sends as a playlist, every entry is an http:// or https:// address of
// printable ASCII that the station address splitter takes (secure exactly for https://), and
// every title is UTF-8 without control characters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const kestrune::PlaylistReading reading = kestrune::ParsePlaylist(body);
  for (const kestrune::PlaylistEntry& entry : reading.entries) {
    const bool secure = entry.url.starts_with("https://");
    if (!(secure || entry.url.starts_with("http://")) || entry.url.size() == (secure ? 8 : 7)) {
      std::abort();
    }
    for (const char c : entry.url) {
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
        std::abort();
      }
    }
    const auto address = kestrune::SplitStationAddress(entry.url);
    if (!address || address->secure != secure) {
      std::abort();
    }
    if (!kestrune::IsValidUtf8(entry.title)) {
      std::abort();
    }
    for (const char c : entry.title) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        std::abort();
      }
    }
  }
  // The content-type and path rule takes any text as well.
  static_cast<void>(kestrune::IsPlaylistAnswer(std::string(body.substr(0, 64)), body));
  return 0;
}
