// Feeds random blocks, one after another, into one header, as a stream session does.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stream/icy_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  kestrune::IcyHeader header;
  while (input.remaining_bytes() > 0) {
    const std::string block = input.ConsumeRandomLengthString(9000);
    const std::optional<std::size_t> body = kestrune::ParseIcyHeader(block, header);
    if (body) {
      // The body starts right after a blank line that lies before the block's first NUL.
      const std::size_t text_end = std::min(block.find('\0'), block.size());
      const bool after_blank_line = *body >= 2 && *body <= text_end && block[*body - 1] == '\n' &&
                                    (block[*body - 2] == '\n' || block[*body - 2] == '\r');
      // ... and it is the first blank line, whichever way it is written.
      const std::string_view before = std::string_view(block).substr(0, *body - 1);
      const bool earlier_blank_line = before.find("\n\n") != std::string_view::npos ||
                                      before.find("\r\n\r\n") != std::string_view::npos;
      if (!after_blank_line || earlier_blank_line) {
        std::abort();
      }
    }
    const kestrune::IcyHeader copy = header.Copy();
    if (copy.status_code != header.status_code || (copy.name && copy.name->empty())) {
      std::abort();
    }
  }
  return 0;
}
