#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "stream/station_address.h"

namespace {

// What may reach the request line: no blank, no control byte, no DEL.
bool IsRequestSafe(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t host_capacity = input.ConsumeIntegralInRange<std::size_t>(1, 2048);
  const std::size_t path_capacity = input.ConsumeIntegralInRange<std::size_t>(1, 2048);
  const std::string address = input.ConsumeRemainingBytesAsString();
  const auto split = kestrune::SplitStationAddress(address, host_capacity, path_capacity);
  if (split) {
    if (split->host.size() >= host_capacity || split->path.empty() || split->path[0] != '/' ||
        split->host.find('/') != std::string::npos || split->host.find(':') != std::string::npos ||
        split->host.size() > address.size() || split->port == 0 || !IsRequestSafe(split->host) ||
        !IsRequestSafe(split->path)) {
      std::abort();
    }
  }
  return 0;
}
