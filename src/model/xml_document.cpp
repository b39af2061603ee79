#include "model/xml_document.h"

#include <pugixml.hpp>

#include <sstream>

#include "platform/atomic_file.h"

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
    node.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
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
  // parse_default leaves out parse_doctype: a DOCTYPE is skipped, never expanded. A text of
  // blanks alone is kept, so a name of one blank survives a save and a load.
  const pugi::xml_parse_result result = doc_->load_buffer(
      utf8_text.data(), utf8_text.size(),
      pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single,
      pugi::encoding_utf8);
  if (!result) {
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
  std::ostringstream out;
  doc_->save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

bool XmlDocument::SaveToFile(const std::filesystem::path& path) const {
  return WriteFileAtomically(path, ToString());
}

}  // namespace kestrune
