// Feeds arbitrary bytes to the settings loader, then saves and reloads what it read: loading must
// never crash, every text it took must be UTF-8, and every text must survive the round trip
// exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/settings_store.h"
#include "platform/text_convert.h"

namespace {

using namespace kestrune;

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// A text as written: absent and empty both become an empty element.
std::string Written(const OptionalText& text) {
  return text.value_or(std::string());
}

std::string Describe(const StationRecord& station) {
  std::string all;
  for (const OptionalText* text :
       {&station.name(), &station.url(), &station.genre(), &station.web(), &station.phone(),
        &station.email(), &station.codec(), &station.uuid()}) {
    Require(!*text || IsValidUtf8(**text));
    all += Written(*text);
    all += '\0';
  }
  all += std::to_string(station.bitrate()) + ' ' + std::to_string(station.reliability()) + ' ' +
         std::to_string(station.rating()) + ' ' + (station.shoutcast() ? "S" : "-");
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AppSettings settings;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!LoadSettingsFromText(settings, bytes)) {
    return 0;
  }
  AppSettings reloaded;
  const std::string written = SettingsToXml(settings, HeldIdentity);
  Require(IsValidUtf8(written));
  Require(LoadSettingsFromText(reloaded, written));

  Require(reloaded.Identity() == settings.Identity());
  Require(reloaded.FirstPicksTaken() == settings.FirstPicksTaken());
  Require(!settings.Identity() || IsValidUtf8(*settings.Identity()));
  Require(Written(reloaded.LastNews()) == Written(settings.LastNews()));
  Require(IsValidUtf8(Written(settings.LastNews())));
  Require(reloaded.Feeds() == settings.Feeds());
  for (const FeedRecord& feed : settings.Feeds()) {
    Require(IsValidUtf8(feed.name) && IsValidUtf8(feed.address));
  }

  // The stations come back as if their written fields had been added to a list directly: the
  // texts unchanged (an absent one as empty), subject only to the list's own rules (a repeated
  // address is refused, a held address that still holds "http://" loses it again).
  StationList expected;
  for (std::uint32_t i = 0; i < settings.Count(); ++i) {
    StationFields fields = settings.At(i)->fields();
    for (OptionalText* text :
         {&fields.name, &fields.url, &fields.genre, &fields.web, &fields.phone, &fields.email}) {
      *text = Written(*text);
    }
    expected.Add(std::move(fields));
  }
  Require(reloaded.Count() == expected.Count());
  for (std::uint32_t i = 0; i < expected.Count(); ++i) {
    Require(Describe(*reloaded.At(i)) == Describe(*expected.At(i)));
  }
  return 0;
}
