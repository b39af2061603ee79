#include "podcast/feed_title.h"

#include "model/xml_document.h"
#include "platform/text_convert.h"

namespace kestrune {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when there is none.
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  return IsValidUtf8(text.substr(0, length)) ? length : 0;
}

// The XML parser turns any character reference into bytes, surrogates included; a title must
// still be text every later step can take.
std::string KeepValidUtf8(const std::string& text) {
  if (IsValidUtf8(text)) {
    return text;
  }
  std::string kept;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t length = SequenceLength(rest);
    if (length == 0) {
      kept += kReplacement;
      rest.remove_prefix(1);
    } else {
      kept += rest.substr(0, length);
      rest.remove_prefix(length);
    }
  }
  return kept;
}

// Feeds indent their elements; the document's own line breaks and indentation around a title
// are no part of the name.
std::string TrimXmlBlanks(const std::string& text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) {
    return std::string();
  }
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::optional<std::string> ChannelTitleOf(std::string_view answer) {
  answer = answer.substr(0, answer.find('\0'));
  const std::size_t declaration = answer.find("<?xml");
  if (declaration != std::string_view::npos) {
    answer.remove_prefix(declaration);
  }
  XmlDocument document;
  if (!document.LoadStrict(NetworkToUtf8(answer))) {
    return std::nullopt;
  }
  for (const XmlElement& title : document.ElementsByTagName("title")) {
    const XmlElement parent = title.Parent();
    if (parent && parent.Name() == "channel") {
      return KeepValidUtf8(TrimXmlBlanks(title.Text()));
    }
  }
  return std::string();
}

}  // namespace kestrune
