#include <cstdlib>
#include <string_view>

#include "platform/text_convert.h"
#include "stream/icy_metadata.h"

namespace {

std::size_t CountChars(std::string_view text) {
  std::size_t chars = 0;
  for (const char c : text) {
    chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return chars;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrune::IcyMetadata metadata{"title", "url"};
  kestrune::ParseIcyMetadata(metadata, std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::string& text : {metadata.stream_title, metadata.stream_url}) {
    if (!kestrune::IsValidUtf8(text) || CountChars(text) > kestrune::kMaxMetadataValueChars) {
      std::abort();
    }
  }
  return 0;
}
