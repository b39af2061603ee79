#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// The last stream title and URL that a station's in-band metadata named. Owned and used by one
// thread (the window of a stream session, or the stream thread for its own copy). UTF-8 texts.
struct IcyMetadata {
  std::string stream_title;
  std::string stream_url;
};

// Texts longer than this many characters are cut (never inside a UTF-8 sequence).
inline constexpr std::size_t kMaxMetadataValueChars = 511;

// Reads a metadata text such as "StreamTitle='Artist - Song';StreamUrl='';" into `metadata`.
// Keys are matched in any letter case wherever they stand in an assignment. A value begins right
// after the key's opening quote and ends at the first closing quote that is followed by ";" or by
// the end of the text, so quotes and semicolons inside a title belong to it. Later assignments
// overwrite earlier ones; a field that no assignment names keeps its text; other keys are
// ignored. Reads `text` up to its first NUL byte. Values are converted with NetworkToUtf8.
void ParseIcyMetadata(IcyMetadata& metadata, std::string_view text);

}  // namespace kestrune
