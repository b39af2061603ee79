#include "model/xml_document.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>

#include "platform/atomic_file.h"
#include "platform/text_convert.h"

namespace kestrune {
namespace {

pugi::xml_node Node(pugi::xml_node_struct* raw) {
  return pugi::xml_node(raw);
}

// Visits every descendant of `root` in document order. Iterative, so hostile nesting cannot
// exhaust the stack.
template <typename Visit>
void ForEachDescendant(const pugi::xml_node& root, Visit visit) {
  pugi::xml_node node = root.first_child();
  while (node) {
    visit(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (!node.next_sibling()) {
      node = node.parent();
      if (!node || node == root) {
        return;
      }
    }
    node = node.next_sibling();
  }
}

// The characters XML allows; a character reference to anything else is not well-formed, and some
// of them (surrogates, values past U+10FFFF) have no UTF-8 form at all.
bool IsXmlCharacter(std::uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Calls `visit` with each code point of `utf8`, which must be valid UTF-8; false as soon as a
// visit is.
template <typename Visit>
bool EveryCodePoint(std::string_view utf8, Visit visit) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    }
    if (!visit(code, utf8.substr(i, length))) {
      return false;
    }
    i += length;
  }
  return true;
}

// The text as it can be written: bytes that are not UTF-8 are read as Windows-1252, as all 8-bit
// text of unknown encoding is, and a character XML cannot hold (a control other than tab, LF and
// CR, U+FFFE, U+FFFF) becomes U+FFFD, since a reader would refuse the document otherwise.
std::string WritableText(std::string_view text) {
  const std::string utf8 = NetworkToUtf8(text);
  std::string writable;
  writable.reserve(utf8.size());
  EveryCodePoint(utf8, [&](std::uint32_t code, std::string_view bytes) {
    writable += IsXmlCharacter(code) ? bytes : std::string_view("\xEF\xBF\xBD");
    return true;
  });
  return writable;
}

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return IsDecimalDigit(c) ? c - '0' : -1;
}

// Checks the character reference at `text[at]` ("&#...") if it is one that the parser expands:
// "&#" decimal digits ";" or "&#x" hex digits ";". Anything else is left as text by the parser
// and is fine here. The value saturates, so a long number cannot wrap round to a legal one.
bool LegalReferenceAt(std::string_view text, std::size_t at) {
  std::size_t i = at + 2;
  const bool hex = i < text.size() && text[i] == 'x';
  if (hex) {
    ++i;
  }
  const std::size_t digits_start = i;
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = hex ? HexDigitValue(text[i]) : (IsDecimalDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) {
      break;
    }
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                    0x110000);
  }
  const bool is_reference = i > digits_start && i < text.size() && text[i] == ';';
  return !is_reference || IsXmlCharacter(value);
}

// Whether every character reference the parser would expand names a character XML allows.
// References mean nothing inside comments, CDATA sections and processing instructions; inside a
// tag they count only in quoted attribute values.
bool CharacterReferencesAreLegal(std::string_view text) {
  const auto skip_past = [&](std::size_t from, std::string_view end) {
    const std::size_t found = text.find(end, from);
    return found == std::string_view::npos ? text.size() : found + end.size();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '&') {
      if (text.substr(i, 2) == "&#" && !LegalReferenceAt(text, i)) {
        return false;
      }
      ++i;
    } else if (c != '<') {
      ++i;
    } else if (text.substr(i, 4) == "<!--") {
      i = skip_past(i + 4, "-->");
    } else if (text.substr(i, 9) == "<![CDATA[") {
      i = skip_past(i + 9, "]]>");
    } else if (text.substr(i, 2) == "<?") {
      i = skip_past(i + 2, "?>");
    } else {
      // A tag: up to its '>', looking into quoted values only.
      char quote = 0;
      for (++i; i < text.size() && (quote != 0 || text[i] != '>'); ++i) {
        if (quote == 0 && (text[i] == '"' || text[i] == '\'')) {
          quote = text[i];
        } else if (quote != 0 && text[i] == quote) {
          quote = 0;
        } else if (quote != 0 && text.substr(i, 2) == "&#" && !LegalReferenceAt(text, i)) {
          return false;
        }
      }
    }
  }
  return true;
}

// Every name and value of the parsed tree is UTF-8. Holds by construction once the text was UTF-8
// and its references were legal; checked anyway, since a parser's leniency with malformed markup
// could otherwise let a stray reference through.
bool TreeIsUtf8(const pugi::xml_node& root) {
  bool valid = true;
  ForEachDescendant(root, [&](const pugi::xml_node& node) {
    valid = valid && IsValidUtf8(node.name()) && IsValidUtf8(node.value());
    for (const pugi::xml_attribute& attribute : node.attributes()) {
      valid = valid && IsValidUtf8(attribute.name()) && IsValidUtf8(attribute.value());
    }
  });
  return valid;
}

// pugixml writes a carriage return as it is, and a reader turns a CR (or CR LF) into LF. Written
// as a character reference it reads back as CR. The documents written here hold CRs only in
// text and attribute values (a loaded document has none left in comments or CDATA), where the
// reference means exactly the character.
class CarriageReturnWriter final : public pugi::xml_writer {
 public:
  explicit CarriageReturnWriter(std::string& out) : out_(out) {}
  void write(const void* data, std::size_t size) override {
    const std::string_view chunk(static_cast<const char*>(data), size);
    for (const char c : chunk) {
      if (c == '\r') {
        out_ += "&#13;";
      } else {
        out_ += c;
      }
    }
  }

 private:
  std::string& out_;
};

}  // namespace

std::string XmlElement::Name() const {
  return Node(node_).name();
}

std::string XmlElement::Text() const {
  std::string text;
  ForEachDescendant(Node(node_), [&](const pugi::xml_node& node) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      text += node.value();
    }
  });
  return text;
}

XmlElement XmlElement::Parent() const {
  const pugi::xml_node parent = Node(node_).parent();
  return parent.type() == pugi::node_element ? XmlElement(parent.internal_object()) : XmlElement();
}

std::vector<XmlElement> XmlElement::Children() const {
  std::vector<XmlElement> children;
  for (pugi::xml_node child : Node(node_).children()) {
    if (child.type() == pugi::node_element) {
      children.push_back(XmlElement(child.internal_object()));
    }
  }
  return children;
}

std::optional<std::string> XmlElement::Attribute(std::string_view name) const {
  for (pugi::xml_attribute attribute : Node(node_).attributes()) {
    if (name == attribute.name()) {
      return std::string(attribute.value());
    }
  }
  return std::nullopt;
}

XmlElement XmlElement::AppendChild(std::string_view name) {
  if (node_ == nullptr) {
    return {};
  }
  pugi::xml_node child = Node(node_).append_child(std::string(name).c_str());
  return XmlElement(child.internal_object());
}

bool XmlElement::SetText(std::string_view text) {
  if (node_ == nullptr) {
    return false;
  }
  pugi::xml_node node = Node(node_);
  while (node.first_child()) {
    node.remove_child(node.first_child());
  }
  if (!text.empty()) {
    node.append_child(pugi::node_pcdata).set_value(WritableText(text).c_str());
  }
  return true;
}

bool XmlElement::RemoveChild(const XmlElement& child) {
  if (node_ == nullptr || child.node_ == nullptr) {
    return false;
  }
  return Node(node_).remove_child(Node(child.node_));
}

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

bool XmlDocument::Load(std::string_view utf8_text) {
  const auto allowed = [](std::uint32_t code, std::string_view) { return IsXmlCharacter(code); };
  if (!IsValidUtf8(utf8_text) || !EveryCodePoint(utf8_text, allowed) ||
      !CharacterReferencesAreLegal(utf8_text)) {
    doc_->reset();
    return false;
  }
  // parse_default leaves out parse_doctype: a DOCTYPE is skipped, never expanded. A text of
  // blanks alone is kept, so a name of one blank survives a save and a load.
  const pugi::xml_parse_result result = doc_->load_buffer(
      utf8_text.data(), utf8_text.size(),
      pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single,
      pugi::encoding_utf8);
  if (!result || !TreeIsUtf8(*doc_)) {
    doc_->reset();
    return false;
  }
  return true;
}

bool XmlDocument::LoadStrict(std::string_view utf8_text) {
  // As a fragment, pugixml keeps the text it would otherwise drop at the top level.
  const pugi::xml_parse_result result =
      doc_->load_buffer(utf8_text.data(), utf8_text.size(),
                        pugi::parse_default | pugi::parse_declaration |
                            pugi::parse_ws_pcdata_single | pugi::parse_fragment,
                        pugi::encoding_utf8);
  int elements = 0;
  bool stray_text = false;
  for (const pugi::xml_node node : doc_->children()) {
    if (node.type() == pugi::node_element) {
      ++elements;
    } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      const std::string_view text = node.value();
      stray_text |= text.find_first_not_of(" \t\r\n") != std::string_view::npos;
    }
  }
  if (!result || elements != 1 || stray_text) {
    doc_->reset();
    return false;
  }
  return true;
}

std::vector<XmlElement> XmlDocument::ElementsByTagName(std::string_view name) const {
  std::vector<XmlElement> found;
  ForEachDescendant(*doc_, [&](const pugi::xml_node& node) {
    if (node.type() == pugi::node_element && name == node.name()) {
      found.push_back(XmlElement(node.internal_object()));
    }
  });
  return found;
}

XmlElement XmlDocument::DocumentElement() const {
  return XmlElement(doc_->document_element().internal_object());
}

XmlElement XmlDocument::CreateRoot(std::string_view name) {
  doc_->reset();
  pugi::xml_node declaration = doc_->append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  return XmlElement(doc_->append_child(std::string(name).c_str()).internal_object());
}

std::string XmlDocument::ToString() const {
  std::string text;
  CarriageReturnWriter writer(text);
  doc_->save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  return text;
}

bool XmlDocument::SaveToFile(const std::filesystem::path& path) const {
  return WriteFileAtomically(path, ToString());
}

}  // namespace kestrune
