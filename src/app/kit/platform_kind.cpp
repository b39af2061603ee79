/*
 * Maps the platform text to a device kind by exact, case-sensitive comparison, so "smartphone"
 * gives kOther.
 */
#include "app/kit/platform_kind.h"

#include <cstdlib>
#include <string_view>

namespace kestrune {

PlatformKind PlatformKindFrom(const char* platform_text) {
  // Checked first, because a string_view must not be built from null.
  if (platform_text == nullptr) {
    return PlatformKind::kPocketPc;
  }
  const std::string_view text = platform_text;
  if (text == "PocketPC") {
    return PlatformKind::kPocketPc;
  }
  return text == "SmartPhone" ? PlatformKind::kSmartphone : PlatformKind::kOther;
}

PlatformKind QueryPlatformKind() {
  return PlatformKindFrom(std::getenv("KESTRUNE_PLATFORM"));
}

}  // namespace kestrune
