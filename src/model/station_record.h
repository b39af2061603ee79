#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

using OptionalText = std::optional<std::string>;

// The ten values a station is built from, and the audio format and id a directory lists for it.
// Texts are UTF-8; an absent text and an empty text are different values (readers that test
// presence treat only an absent one as missing).
struct StationFields {
  OptionalText name;
  OptionalText url;
  OptionalText genre;
  OptionalText web;
  OptionalText phone;
  OptionalText email;
  std::int32_t bitrate = 0;
  std::int32_t reliability = 0;
  std::int32_t rating = 0;
  bool shoutcast = false;
  // As the community directory names it ("MP3", "AAC+"...); none from the directory service and
  // for stations added by their address.
  OptionalText codec;
  // The community directory's own id of the station (its `stationuuid`), by which it is looked up
  // and counted: the address it is played from need not be the one it was listed with. None from
  // the directory service and for stations added by their address.
  OptionalText uuid;
};

// One station, as the user picks, plays, lists and keeps it. `url` is the stream address without
// the "http://" scheme. Plain value type; no locking.
class StationRecord {
 public:
  // Everything up to and including the first "http://" in `fields.url` is dropped.
  explicit StationRecord(StationFields fields);

  const OptionalText& name() const { return fields_.name; }
  const OptionalText& url() const { return fields_.url; }
  const OptionalText& genre() const { return fields_.genre; }
  const OptionalText& web() const { return fields_.web; }
  const OptionalText& phone() const { return fields_.phone; }
  const OptionalText& email() const { return fields_.email; }
  std::int32_t bitrate() const { return fields_.bitrate; }
  std::int32_t reliability() const { return fields_.reliability; }
  std::int32_t rating() const { return fields_.rating; }
  bool shoutcast() const { return fields_.shoutcast; }
  const OptionalText& codec() const { return fields_.codec; }
  const OptionalText& uuid() const { return fields_.uuid; }
  const StationFields& fields() const { return fields_; }

  // Replace only with a present, non-empty text; true when the field changed hands. ReplaceUrl
  // (below, through the list) copies the text as it is (no scheme removal).
  bool ReplaceName(const OptionalText& text) { return ReplaceIfPresent(fields_.name, text); }
  bool ReplaceGenre(const OptionalText& text) { return ReplaceIfPresent(fields_.genre, text); }

  void SetBitrate(std::int32_t value) { fields_.bitrate = value; }
  void SetReliability(std::int32_t value) { fields_.reliability = value; }
  void SetRating(std::int32_t value) { fields_.rating = value; }
  void SetShoutcast(bool value) { fields_.shoutcast = value; }

 private:
  // A list indexes the addresses it holds, so it alone may change one (StationList::ReplaceUrl).
  friend class StationList;
  bool ReplaceUrl(const OptionalText& text) { return ReplaceIfPresent(fields_.url, text); }

  static bool ReplaceIfPresent(OptionalText& field, const OptionalText& text);

  StationFields fields_;
};

}  // namespace kestrune
