#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "stream/station_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t host_capacity = input.ConsumeIntegralInRange<std::size_t>(1, 2048);
  const std::size_t path_capacity = input.ConsumeIntegralInRange<std::size_t>(1, 2048);
  const std::string address = input.ConsumeRemainingBytesAsString();
  const auto split = kestrune::SplitStationAddress(address, host_capacity, path_capacity);
  if (split) {
    if (split->host.size() >= host_capacity || split->path.empty() || split->path[0] != '/' ||
        split->host.find('/') != std::string::npos || split->host.find(':') != std::string::npos ||
        split->host.size() > address.size()) {
      std::abort();
    }
  }
  return 0;
}
