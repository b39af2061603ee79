// Random bytes in random pieces through the format finder, and the Ogg comment reader: the
// finder decides within its search limit and what it hands on is the tail of what it was fed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "stream/format_finder.h"
#include "stream/ogg_page.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto hint = static_cast<kestrune::FormatHint>(input.ConsumeIntegralInRange<int>(0, 3));
  if (input.ConsumeBool()) {
    const std::vector<std::uint8_t> packet = input.ConsumeRemainingBytes<std::uint8_t>();
    const auto title = kestrune::ReadOggCommentTitle(packet);
    Check(!title || title->size() <= packet.size() * 2 + 3);
    kestrune::ReadOggStreamHead(packet);
    kestrune::OggPage page;
    if (kestrune::ReadOggPage(packet, page) == kestrune::OggPageScan::kPage) {
      Check(page.length <= packet.size() &&
            page.body.size() + page.lacing.size() + 27 == page.length);
    }
    return 0;
  }
  kestrune::FormatFinder finder(hint);
  std::vector<std::uint8_t> fed;
  while (input.remaining_bytes() > 0 && finder.state() == kestrune::FormatFinder::State::kLooking) {
    const std::vector<std::uint8_t> piece =
        input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 3000));
    fed.insert(fed.end(), piece.begin(), piece.end());
    finder.Feed(piece);
  }
  switch (finder.state()) {
    case kestrune::FormatFinder::State::kLooking:
      Check(fed.size() < kestrune::FormatFinder::kSearchLimit);
      Check(finder.format().codec == kestrune::AudioCodec::kNone);
      break;
    case kestrune::FormatFinder::State::kRefused:
      Check(fed.size() >= kestrune::FormatFinder::kSearchLimit);
      break;
    case kestrune::FormatFinder::State::kFound: {
      const auto stream = finder.Stream();
      Check(finder.format().codec != kestrune::AudioCodec::kNone);
      Check(stream.size() <= fed.size() && !stream.empty());
      Check(std::equal(stream.begin(), stream.end(),
                       fed.end() - static_cast<std::ptrdiff_t>(stream.size())));
      break;
    }
  }
  return 0;
}
