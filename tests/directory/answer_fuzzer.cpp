// Feeds arbitrary bytes to one directory answer parser (chosen when the target is built) or to
// the entity rewriting; none may crash, what they accept must hold together, and every text they
// accept is UTF-8 (it may end up in the settings file).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "directory/answer_parsers.h"
#include "directory/community_answers.h"
#include "directory/html_entities.h"
#include "platform/text_convert.h"

namespace {

[[maybe_unused]] void RequireUtf8(const kestrune::OptionalText& text) {
  if (text && !kestrune::IsValidUtf8(*text)) {
    std::abort();
  }
}

// A name or tag of the community directory holds no control character (C0, DEL, C1).
[[maybe_unused]] void RequireNoControls(const kestrune::OptionalText& text) {
  if (text && kestrune::RemoveControlCharacters(*text) != *text) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
#if defined(KESTRUNE_FUZZ_ENTITIES)
  const std::string rewritten = RewriteEntities(bytes);
  // A rewrite never more than doubles the text, so the client's scratch bound holds.
  if (rewritten.size() > 2 * bytes.size() + 2) {
    std::abort();
  }
  // The rewriting adds only ASCII, so UTF-8 stays UTF-8.
  if (IsValidUtf8(bytes) && !IsValidUtf8(rewritten)) {
    std::abort();
  }
#elif defined(KESTRUNE_FUZZ_IDENTITY)
  const std::optional<std::string> identity = ParseIdentityAnswer(RewriteEntities(bytes));
  RequireUtf8(identity);
  if (identity && (identity->size() > 4 * 128 ||
                   (!identity->empty() && static_cast<unsigned char>(identity->front()) <= 32))) {
    std::abort();
  }
#elif defined(KESTRUNE_FUZZ_GENRES)
  std::optional<GenreList> genres = ParseGenresAnswer(RewriteEntities(bytes));
  if (genres) {
    while (const std::optional<std::string> genre = genres->Next()) {
      RequireUtf8(genre);
      if (genre->empty()) {
        std::abort();
      }
    }
  }
#elif defined(KESTRUNE_FUZZ_SEARCH)
  StationList list;
  if (ParseSearchAnswer(RewriteEntities(bytes), list)) {
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
      const StationRecord& station = *list.At(i);
      for (const OptionalText* text : {&station.name(), &station.url(), &station.genre(),
                                       &station.web(), &station.phone(), &station.email()}) {
        RequireUtf8(*text);
      }
    }
    // No two held addresses may be equal ignoring case: a duplicate got in otherwise. (A held
    // address is already reduced, so it is compared as it stands, not through FindByUrl.)
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
      for (std::uint32_t j = i + 1; j < list.Count(); ++j) {
        const OptionalText& a = list.At(i)->url();
        const OptionalText& b = list.At(j)->url();
        if (a && b && EqualsIgnoreAsciiCase(*a, *b)) {
          std::abort();
        }
      }
    }
  }
#elif defined(KESTRUNE_FUZZ_LOOKUP)
  const std::optional<StationUpdate> update = ParseLookupAnswer(RewriteEntities(bytes));
  if (update) {
    RequireUtf8(update->name);
    RequireUtf8(update->genre);
    StationRecord record(StationFields{"name", "url", {}, {}, {}, {}, 1, 2, 3, true, {}, {}});
    ApplyStationUpdate(record, *update);
    if (record.url() != "url" || !record.name() || record.name()->empty()) {
      std::abort();
    }
  }
#elif defined(KESTRUNE_FUZZ_NEWS)
  const std::optional<NewsList> news = ParseNewsAnswer(RewriteEntities(bytes));
  for (std::int32_t i = 0; news && i < news->Count(); ++i) {
    RequireUtf8(news->Item(i));
  }
  if (news && (news->Count() > news->Capacity() || !news->Item(news->Count()).empty())) {
    std::abort();
  }
#elif defined(KESTRUNE_FUZZ_COMMUNITY_STATIONS)
  const auto stations = ParseCommunityStations(RewriteEntities(bytes));
  for (std::size_t i = 0; stations && i < stations->size(); ++i) {
    const CommunityStation& station = (*stations)[i];
    const StationFields& f = station.fields;
    for (const OptionalText* text :
         {&f.name, &f.url, &f.genre, &f.web, &f.phone, &f.email, &f.codec, &f.uuid}) {
      RequireUtf8(*text);
    }
    if (f.uuid && f.uuid->empty()) {
      std::abort();  // an empty id is none
    }
    // What is kept for the player names a codec and is no HLS stream.
    if (PlaysCommunityStation(station) && (!f.codec || f.codec->empty() || station.hls)) {
      std::abort();
    }
    if (f.rating < 0 || f.rating > 5 || (f.reliability != 0 && f.reliability != 100) ||
        f.shoutcast || (f.genre && f.genre->find(',') != std::string::npos)) {
      std::abort();
    }
    RequireNoControls(f.name);
    RequireNoControls(f.genre);
  }
  // The entry an address's lookup takes is one of the answer's, a working one when there is one.
  if (stations) {
    const CommunityStation* preferred = PreferredCommunityStation(*stations);
    const bool any_working = std::any_of(stations->begin(), stations->end(),
                                         [](const auto& s) { return s.fields.reliability == 100; });
    if ((preferred == nullptr) != stations->empty() ||
        (preferred != nullptr && any_working && preferred->fields.reliability != 100)) {
      std::abort();
    }
  }
#elif defined(KESTRUNE_FUZZ_COMMUNITY_TAGS)
  std::optional<GenreList> tags = ParseCommunityTags(RewriteEntities(bytes), 100);
  if (tags) {
    if (tags->Count() > 100) {
      std::abort();
    }
    while (const std::optional<std::string> tag = tags->Next()) {
      RequireUtf8(tag);
      RequireNoControls(tag);
      if (tag->empty()) {
        std::abort();
      }
    }
  }
#else
#error "choose a parser with KESTRUNE_FUZZ_<NAME>"
#endif
  return 0;
}
