// Resolves random Locations against random station addresses, as a stream session does with
// what a server sends.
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

std::string AbsoluteForm(const kestrune::StationAddress& address) {
  return (address.secure ? "https://" : "http://") + address.host + ":" +
         std::to_string(address.port) + address.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::optional<kestrune::StationAddress> base =
      kestrune::SplitStationAddress(input.ConsumeRandomLengthString(256));
  if (!base) {
    return 0;
  }
  const std::size_t host_capacity = input.ConsumeIntegralInRange<std::size_t>(1, 2048);
  const std::size_t path_capacity = input.ConsumeIntegralInRange<std::size_t>(1, 2048);
  const std::string location = input.ConsumeRemainingBytesAsString();
  const auto resolved = kestrune::ResolveLocation(*base, location, host_capacity, path_capacity);
  if (!resolved) {
    return 0;
  }
  // A relative Location keeps the host as it was typed (SplitStationAddress takes an empty one,
  // or one with a "?" or "@" in it); a host the Location names is a plain one.
  const bool plain_host =
      !resolved->host.empty() && resolved->host.find_first_of("/:@?#") == std::string::npos;
  if ((!plain_host && resolved->host != base->host) || resolved->host.size() >= host_capacity ||
      resolved->path.size() >= path_capacity || resolved->path.empty() ||
      resolved->path[0] != '/' || resolved->port == 0 ||
      resolved->path.find('#') != std::string::npos || !IsRequestSafe(resolved->host) ||
      !IsRequestSafe(resolved->path)) {
    std::abort();
  }
  // Resolved once, an address is final: written out in full it reads back as it is, whether as
  // a Location or as an address typed.
  const std::string absolute = AbsoluteForm(*resolved);
  if (plain_host &&
      (kestrune::ResolveLocation(*base, absolute, host_capacity, path_capacity) != resolved ||
       kestrune::SplitStationAddress(absolute, host_capacity, path_capacity) != resolved)) {
    std::abort();
  }
  return 0;
}
