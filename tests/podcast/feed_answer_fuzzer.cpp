// Feeds arbitrary bytes to the channel title of a feed answer, as read and as the HTTP client
// hands it over (entities rewritten). Nothing may crash, and a title that is accepted must be
// valid UTF-8 and come out the same on a second look.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "directory/html_entities.h"
#include "platform/text_convert.h"
#include "podcast/feed_title.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& answer : {std::string(bytes), RewriteEntities(bytes)}) {
    const std::optional<std::string> title = ChannelTitleOf(answer);
    if (!title) {
      continue;
    }
    if (!IsValidUtf8(*title) || ChannelTitleOf(answer) != title) {
      std::abort();
    }
  }
  return 0;
}
