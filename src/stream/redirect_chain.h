#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream/station_address.h"

namespace kestrune {

// Stream hosts and load balancers hand a listener on to an edge server with one of these.
bool IsRedirectStatus(std::int32_t status);

// The most redirects followed in a row on the way to one answer.
inline constexpr int kMaxRedirects = 5;

// The way from the address asked for to the server that answers: each redirect's Location is
// resolved against the address that sent it (ResolveLocation). The chain ends, and the caller
// with it (code 20), at a Location that is missing or no station address, at the redirect after
// kMaxRedirects and at an address met before on the way. A plain value, owned and used by the
// one thread that connects (the stream thread, or a check thread).
class RedirectChain {
 public:
  explicit RedirectChain(StationAddress start) { way_.push_back(std::move(start)); }

  // Where to connect now: the address asked for, or where the last redirect led.
  const StationAddress& Current() const { return way_.back(); }

  // Follows a redirect answered by Current() with `location`; false ends the chain.
  bool Follow(const std::optional<std::string>& location);

 private:
  std::vector<StationAddress> way_;  // the address asked for first, Current() last
};

}  // namespace kestrune
