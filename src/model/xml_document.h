#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace kestrune {

// A handle to one element of an XmlDocument; empty (false) when there is no such element. Valid
// only while its document lives and the element has not been removed. Element names are matched
// exactly; callers that ignore letter case compare the names they read.
class XmlElement {
 public:
  XmlElement() = default;
  explicit operator bool() const { return node_ != nullptr; }

  std::string Name() const;
  // The concatenated text of the element and all its descendants, in document order.
  std::string Text() const;
  XmlElement Parent() const;
  // The child elements in document order (text, comments and the like are left out).
  std::vector<XmlElement> Children() const;
  std::optional<std::string> Attribute(std::string_view name) const;

  // Building: each returns an empty handle or false on an empty handle.
  XmlElement AppendChild(std::string_view name);
  // Replaces the element's content with one text node (none for an empty text). The text reads
  // back as it is, with two exceptions: bytes that are not UTF-8 are taken as Windows-1252, and a
  // character XML cannot hold (a control other than tab, LF and CR; U+FFFE; U+FFFF) becomes
  // U+FFFD.
  bool SetText(std::string_view text);
  bool RemoveChild(const XmlElement& child);

  friend bool operator==(const XmlElement&, const XmlElement&) = default;

 private:
  friend class XmlDocument;
  explicit XmlElement(pugi::xml_node_struct* node) : node_(node) {}

  pugi::xml_node_struct* node_ = nullptr;
};

// An XML document in memory: loaded from UTF-8 text, or built and written out. Only the
// predefined entities and character references are expanded; a document type declaration is
// skipped, so external and custom entities are never resolved or fetched. One document belongs
// to one thread.
class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // Parses `utf8_text`. False for text that is not UTF-8 or not well-formed XML, which includes
  // a character XML does not allow (a control other than tab, LF and CR, U+FFFE, U+FFFF), whether
  // written as it is or as a character reference (so are a surrogate and anything past
  // U+10FFFF); the document then holds no elements. Every text read from a loaded document is
  // UTF-8.
  bool Load(std::string_view utf8_text);

  // Like Load(), but also refuses what Load() lets pass and well-formed XML does not allow: text
  // outside the top element, several top elements, or none.
  bool LoadStrict(std::string_view utf8_text);

  // Every element named exactly `name`, anywhere in the document, in document order.
  std::vector<XmlElement> ElementsByTagName(std::string_view name) const;

  // The top element, or an empty handle.
  XmlElement DocumentElement() const;

  // Starts a new document: an XML 1.0 declaration and an empty top element called `name`.
  XmlElement CreateRoot(std::string_view name);

  // The document as UTF-8 text, indented, with the declaration first. A carriage return is
  // written as a character reference, so it reads back as itself rather than as a line feed.
  std::string ToString() const;

  // Replaces `path` with the document, atomically (see WriteFileAtomically).
  bool SaveToFile(const std::filesystem::path& path) const;

 private:
  std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace kestrune
