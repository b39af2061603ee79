#include "stream/icy_header.h"

#include <algorithm>
#include <array>

#include "platform/text_convert.h"

namespace kestrune {
namespace {

constexpr std::size_t kExaminedLineBytes = 1023;

// kShownText: a text that is shown and stored with the station, so it loses its control
// characters (an ESC or BEL would show as a box and come back changed from the settings file).
enum class KeyAction { kText, kShownText, kPublic, kBitrate, kMetaInterval };

struct HeaderKey {
  std::string_view key;  // upper case
  KeyAction action;
  std::optional<std::string> IcyHeader::*field;  // for kText and kShownText only
};

// The first key found in a line decides what the line is, so the order matters.
constexpr std::array<HeaderKey, 9> kHeaderKeys = {{
    {"CONTENT-TYPE:", KeyAction::kText, &IcyHeader::content_type},
    {"ICY-NOTICE1:", KeyAction::kText, &IcyHeader::notice1},
    {"ICY-NOTICE2:", KeyAction::kText, &IcyHeader::notice2},
    {"ICY-NAME:", KeyAction::kShownText, &IcyHeader::name},
    {"ICY-GENRE:", KeyAction::kShownText, &IcyHeader::genre},
    {"ICY-URL:", KeyAction::kText, &IcyHeader::url},
    {"ICY-PUB:", KeyAction::kPublic, nullptr},
    {"ICY-BR:", KeyAction::kBitrate, nullptr},
    {"ICY-METAINT:", KeyAction::kMetaInterval, nullptr},
}};

constexpr std::string_view kLocationKey = "LOCATION:";

struct KnownStatus {
  std::string_view text;
  std::int32_t code;
};

constexpr std::array<KnownStatus, 4> kKnownStatuses = {{
    {"200 OK", 200},
    {"400 BAD REQUEST", 400},
    {"401 UNAUTHORIZED", 401},
    {"404 NOT FOUND", 404},
}};

std::string_view TailFrom(std::string_view text, std::size_t position) {
  return position < text.size() ? text.substr(position) : std::string_view{};
}

// An empty value leaves the field as it was; blanks only give an empty text.
void SetTextField(std::optional<std::string>& field, std::string_view value, bool shown = false) {
  if (value.empty()) {
    return;
  }
  const std::string text =
      shown ? RemoveControlCharacters(NetworkToUtf8(value)) : NetworkToUtf8(value);
  field = std::string(TrimBlanks(text));
}

// Servers commonly write "key: value"; the number starts after those blanks.
std::int32_t NumberAfterBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string_view::npos ? 0 : ParseDecimalPrefix(text.substr(first));
}

void ParseStatusLine(std::string_view line, std::string_view upper, std::size_t code_start,
                     IcyHeader& header) {
  const std::string_view code_text = TailFrom(upper, code_start);
  std::int32_t code = ParseDecimalPrefix(code_text);
  for (const KnownStatus& known : kKnownStatuses) {
    if (code_text == known.text) {
      code = known.code;
    }
  }
  header.status_code = code;
  SetTextField(header.status_text, TailFrom(line, code_start + 4));
}

void ParseHeaderLine(std::string_view line, IcyHeader& header) {
  const std::string upper = ToAsciiUpper(line);
  // Only a line that begins like a status line is one: a station name such as "The ICY Hour"
  // must not reset the status.
  if (upper.starts_with("HTTP/")) {
    ParseStatusLine(line, upper, 9, header);
    header.is_plain_http = true;
    return;
  }
  if (upper.starts_with("ICY ")) {
    ParseStatusLine(line, upper, 4, header);
    return;
  }
  // Only a line of its own: "Content-Location:" names something else.
  if (upper.starts_with(kLocationKey)) {
    SetTextField(header.location, TailFrom(line, kLocationKey.size()));
    return;
  }
  // A streaming server's own line makes an HTTP answer a radio station; a key that merely
  // contains those letters ("X-Device-Id:") must not, or a web page passes for a station.
  if (upper.starts_with("ICY-") || upper.starts_with("ICE-")) {
    header.is_plain_http = false;
  }

  for (const HeaderKey& key : kHeaderKeys) {
    const std::size_t found = upper.find(key.key);
    if (found == std::string::npos) {
      continue;
    }
    const std::size_t value_start = found + key.key.size();
    switch (key.action) {
      case KeyAction::kText:
      case KeyAction::kShownText:
        SetTextField(header.*key.field, TailFrom(line, value_start),
                     key.action == KeyAction::kShownText);
        break;
      case KeyAction::kPublic:
        if (NumberAfterBlanks(TailFrom(line, value_start)) == 1) {
          header.is_public = true;
        }
        break;
      case KeyAction::kBitrate:
        if (const std::int32_t value = NumberAfterBlanks(TailFrom(upper, value_start)); value > 0) {
          header.bitrate = value;
        }
        break;
      case KeyAction::kMetaInterval:
        if (const std::int32_t value = NumberAfterBlanks(TailFrom(upper, value_start));
            value != 0) {
          header.meta_interval = value;
        }
        break;
    }
    return;
  }
}

// The first blank line ends the header, whichever way it is written: an LF-only header must not
// run on to a CR LF CR LF that happens to stand in the audio after it.
std::optional<std::size_t> FindHeaderEnd(std::string_view text) {
  const std::size_t crlf = text.find("\r\n\r\n");
  const std::size_t lf = text.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) {
    return std::nullopt;
  }
  // CR LF CR LF holds no LF LF, so the two positions never tie.
  return crlf < lf ? crlf + 4 : lf + 2;
}

}  // namespace

IcyHeader IcyHeader::Copy() const {
  IcyHeader copy = *this;
  for (std::optional<std::string>* text :
       {&copy.notice1, &copy.notice2, &copy.name, &copy.genre, &copy.url, &copy.status_text}) {
    if (*text && (*text)->empty()) {
      text->reset();
    }
  }
  return copy;
}

std::optional<std::size_t> ParseIcyHeader(std::string_view block, IcyHeader& header) {
  const std::string_view text = block.substr(0, block.find('\0'));
  const std::optional<std::size_t> end = FindHeaderEnd(text);

  std::string_view examined = text.substr(0, end.value_or(text.size()));
  examined = examined.substr(0, kMaxIcyHeaderBytes);
  while (!examined.empty()) {
    const std::size_t line_start = examined.find_first_not_of("\r\n");
    if (line_start == std::string_view::npos) {
      break;
    }
    examined.remove_prefix(line_start);
    const std::size_t line_end = std::min(examined.find_first_of("\r\n"), examined.size());
    ParseHeaderLine(examined.substr(0, std::min(line_end, kExaminedLineBytes)), header);
    examined.remove_prefix(line_end);
  }
  return end;
}

std::int32_t ParseDecimalPrefix(std::string_view text) {
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      break;
    }
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace kestrune
