#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue.h"
#include "testbed_config.h"

// The configuration and catalogue readers share the INI parser; both are fed the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrune::testbed::ParseTestBedConfig(text);
  kestrune::testbed::ParseCatalogue(text);
  return 0;
}
