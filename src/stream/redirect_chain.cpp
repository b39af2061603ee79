#include "stream/redirect_chain.h"

#include <algorithm>

namespace kestrune {

bool IsRedirectStatus(std::int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool RedirectChain::Follow(const std::optional<std::string>& location) {
  if (!location || way_.size() > static_cast<std::size_t>(kMaxRedirects)) {
    return false;
  }
  std::optional<StationAddress> next = ResolveLocation(Current(), *location);
  if (!next || std::find(way_.begin(), way_.end(), *next) != way_.end()) {
    return false;
  }
  way_.push_back(std::move(*next));
  return true;
}

}  // namespace kestrune
