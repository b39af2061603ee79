// The ogg aligner on random bytes (see aligner_fuzz.h).
#include "aligner_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestrune::fuzz::FuzzAligner(kestrune::AudioCodec::kVorbis, data, size);
}
