/*
 * Turns the bytes of a directory answer into lists and records. Each parser first sends the bytes
 * through AnswerToDocument() and reports failure if that yields no document; genres and news get
 * there through NonEmptyTexts(). The search parser adds to the caller's list, while the others
 * return a new value. An answer that is XML but holds no matching element is a failure for
 * identity and lookup, and an empty success for genres, search and news.
 */
#include "directory/answer_parsers.h"

#include <vector>

#include "model/station_text.h"
#include "platform/text_convert.h"

namespace kestrune {
namespace {

// An identity of this many characters or more is refused.
constexpr std::size_t kIdentityLimit = 128;

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx). "é" is C3 A9: C3 counts and
// A9 does not, which makes one character.
std::size_t CountCharacters(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

// The texts of every `name` element that are not empty, in document order, and how many such
// elements there were.
struct NamedTexts {
  std::size_t elements = 0;
  std::vector<std::string> texts;
};

std::optional<NamedTexts> NonEmptyTexts(std::string_view answer, std::string_view name) {
  const std::optional<XmlDocument> document = AnswerToDocument(answer);
  if (!document) {
    return std::nullopt;
  }
  NamedTexts result;
  const std::vector<XmlElement> elements = document->ElementsByTagName(name);
  // Counted before empty texts are dropped: three elements with one empty give 3 here but two
  // texts.
  result.elements = elements.size();
  for (const XmlElement& element : elements) {
    std::string text = element.Text();
    if (!text.empty()) {
      result.texts.push_back(std::move(text));
    }
  }
  return result;
}

}  // namespace

std::optional<XmlDocument> AnswerToDocument(std::string_view answer) {
  // Without a zero byte find() gives npos and the whole answer stays. The cut comes first, so a
  // declaration behind a zero byte is not found.
  answer = answer.substr(0, answer.find('\0'));
  const std::size_t declaration = answer.find("<?xml");
  // XML allows the declaration only at the very start, so bytes in front of it would make the load
  // fail.
  if (declaration != std::string_view::npos) {
    answer.remove_prefix(declaration);
  }
  XmlDocument document;
  if (!document.Load(NetworkToUtf8(answer))) {
    return std::nullopt;
  }
  return document;
}

std::optional<std::string> ParseIdentityAnswer(std::string_view answer) {
  const std::optional<XmlDocument> document = AnswerToDocument(answer);
  if (!document) {
    return std::nullopt;
  }
  const std::vector<XmlElement> ids = document->ElementsByTagName("id");
  if (ids.empty()) {
    return std::nullopt;
  }
  const std::string text = ids.front().Text();
  // Measured before trimming, so outer blanks count: 120 letters and 8 spaces reach 128 and are
  // refused.
  if (CountCharacters(text) >= kIdentityLimit) {
    return std::nullopt;
  }
  return std::string(TrimBlanks(text));
}

std::optional<GenreList> ParseGenresAnswer(std::string_view answer) {
  std::optional<NamedTexts> genres = NonEmptyTexts(answer, "genre");
  if (!genres) {
    return std::nullopt;
  }
  GenreList list(static_cast<std::int32_t>(genres->elements));
  for (std::string& text : genres->texts) {
    list.Add(std::move(text));
  }
  return list;
}

bool ParseSearchAnswer(std::string_view answer, StationList& list) {
  const std::optional<XmlDocument> document = AnswerToDocument(answer);
  if (!document) {
    return false;
  }
  // The list is first touched here, after the document check. Each station starts from fresh
  // fields, so nothing carries over from the one before.
  for (const XmlElement& station : document->ElementsByTagName("station")) {
    StationFields fields;
    for (const XmlElement& child : station.Children()) {
      const std::string name = child.Name();
      std::string text = child.Text();
      if (name == "name") {
        fields.name = std::move(text);
      } else if (name == "url") {
        fields.url = std::move(text);
      } else if (name == "genre") {
        fields.genre = std::move(text);
      } else if (name == "web") {
        fields.web = std::move(text);
      } else if (name == "phone") {
        fields.phone = std::move(text);
      } else if (name == "email") {
        fields.email = std::move(text);
      } else if (name == "bitrate") {
        fields.bitrate = TextToNumber(text);
      } else if (name == "reliability") {
        fields.reliability = TextToNumber(text);
      } else if (name == "rating") {
        fields.rating = TextToNumber(text);
      } else if (name == "server") {
        // Assigned either way, so a later `server` element can clear the flag again;
        // ParseLookupAnswer() only ever sets it.
        fields.shoutcast = IsShoutcastServer(text);
      }
    }
    list.Add(std::move(fields));
  }
  return true;
}

std::optional<StationUpdate> ParseLookupAnswer(std::string_view answer) {
  const std::optional<XmlDocument> document = AnswerToDocument(answer);
  if (!document) {
    return std::nullopt;
  }
  const std::vector<XmlElement> stations = document->ElementsByTagName("station");
  if (stations.empty()) {
    return std::nullopt;
  }
  const std::vector<XmlElement> children = stations.front().Children();
  // The parser keeps no blank text, so an element with neither child elements nor text has no
  // child node at all.
  if (children.empty() && stations.front().Text().empty()) {
    return std::nullopt;
  }
  StationUpdate update;
  for (const XmlElement& child : children) {
    const std::string name = ToAsciiLower(child.Name());
    std::string text = child.Text();
    if (name == "name") {
      update.name = std::move(text);
    } else if (name == "genre") {
      // Name and genre are taken even when empty, whereas an empty number element is skipped and
      // leaves its field as StationUpdate starts it.
      update.genre = std::move(text);
    } else if (name == "bitrate" && !text.empty()) {
      update.bitrate = TextToNumber(text);
    } else if (name == "reliability" && !text.empty()) {
      update.reliability = TextToNumber(text);
    } else if (name == "rating" && !text.empty()) {
      update.rating = TextToNumber(text);
    } else if (name == "server" && IsShoutcastServer(text)) {
      update.shoutcast = true;
    }
  }
  return update;
}

std::optional<NewsList> ParseNewsAnswer(std::string_view answer) {
  std::optional<NamedTexts> news = NonEmptyTexts(answer, "news");
  if (!news) {
    return std::nullopt;
  }
  // The element count goes unused here, unlike for genres: the list is built without a size.
  NewsList list;
  for (std::string& text : news->texts) {
    list.Add(std::move(text));
  }
  return list;
}

}  // namespace kestrune
