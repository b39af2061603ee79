#include "stream/icy_metadata.h"

#include <algorithm>

#include "platform/text_convert.h"

namespace kestrune {
namespace {

constexpr std::string_view kTitleKey = "STREAMTITLE='";
constexpr std::string_view kUrlKey = "STREAMURL='";
// Longer assignments are only searched for a key in their first bytes, as the station protocol's
// readers have always done; the value itself is not cut by this.
constexpr std::size_t kExaminedAssignmentBytes = 4095;

// The first `max_chars` characters of UTF-8 `text`.
std::string CutToChars(std::string text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {
      if (chars == max_chars) {
        text.resize(i);
        break;
      }
      ++chars;
    }
  }
  return text;
}

// Where the value that starts at `value_start` ends: at the first quote followed by ";" or by the
// end of the text; the end of the text when no quote closes it.
std::size_t ValueEnd(std::string_view text, std::size_t value_start) {
  for (std::size_t quote = text.find('\'', value_start); quote != std::string_view::npos;
       quote = text.find('\'', quote + 1)) {
    if (quote + 1 == text.size() || text[quote + 1] == ';') {
      return quote;
    }
  }
  return text.size();
}

}  // namespace

void ParseIcyMetadata(IcyMetadata& metadata, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  const std::string upper = ToAsciiUpper(text);
  std::size_t position = 0;
  while (position < text.size()) {
    if (text[position] == ';') {
      ++position;
      continue;
    }
    const std::size_t assignment_end = std::min(text.find(';', position), text.size());
    const std::string_view assignment =
        std::string_view(upper).substr(position, assignment_end - position);
    const std::string_view examined = assignment.substr(0, kExaminedAssignmentBytes);

    std::string* field = nullptr;
    std::size_t key_end = 0;
    if (const std::size_t found = examined.find(kTitleKey); found != std::string_view::npos) {
      field = &metadata.stream_title;
      key_end = found + kTitleKey.size();
    } else if (const std::size_t found_url = examined.find(kUrlKey);
               found_url != std::string_view::npos) {
      field = &metadata.stream_url;
      key_end = found_url + kUrlKey.size();
    }
    if (field == nullptr) {
      position = assignment_end;
      continue;
    }
    const std::size_t value_start = position + key_end;
    const std::size_t value_end = ValueEnd(text, value_start);
    *field = CutToChars(NetworkToUtf8(text.substr(value_start, value_end - value_start)),
                        kMaxMetadataValueChars);
    position = value_end + 1;
  }
}

}  // namespace kestrune
