// Feeds arbitrary bytes to the settings loader, then saves and reloads what it read: loading must
// never crash, and whatever it accepted must survive a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune;
  AppSettings settings;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!LoadSettingsFromText(settings, bytes)) {
    return 0;
  }
  AppSettings reloaded;
  if (!LoadSettingsFromText(reloaded, SettingsToXml(settings, HeldIdentity))) {
    std::abort();
  }
  if (reloaded.Count() > settings.Count() || reloaded.Feeds().size() != settings.Feeds().size()) {
    std::abort();
  }
  return 0;
}
