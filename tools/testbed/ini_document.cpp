#include "ini_document.h"

namespace kestrune::testbed {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string Unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    switch (value[++i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case '\\':
        out.push_back('\\');
        break;
      default:
        out.push_back('\\');
        out.push_back(value[i]);
        break;
    }
  }
  return out;
}

}  // namespace

const std::string* IniSection::Find(std::string_view key) const {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->key == key) {
      return &it->value;
    }
  }
  return nullptr;
}

std::vector<std::string> IniSection::FindAll(std::string_view key) const {
  std::vector<std::string> values;
  for (const IniEntry& entry : entries) {
    if (entry.key == key) {
      values.push_back(entry.value);
    }
  }
  return values;
}

IniDocument ParseIni(std::string_view text) {
  IniDocument doc;
  doc.sections.emplace_back();
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') {
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') {
        doc.error = "section header without ']'";
        doc.error_line = line_number;
        return doc;
      }
      std::string_view inside = Trim(line.substr(1, line.size() - 2));
      std::size_t blank = inside.find_first_of(" \t");
      IniSection section;
      section.name = std::string(inside.substr(0, blank));
      if (blank != std::string_view::npos) {
        section.argument = std::string(Trim(inside.substr(blank)));
      }
      section.line = line_number;
      doc.sections.push_back(std::move(section));
      continue;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      doc.error = "expected key=value";
      doc.error_line = line_number;
      return doc;
    }
    IniEntry entry;
    entry.key = std::string(Trim(line.substr(0, equals)));
    entry.value = Unescape(Trim(line.substr(equals + 1)));
    entry.line = line_number;
    doc.sections.back().entries.push_back(std::move(entry));
  }
  return doc;
}

}  // namespace kestrune::testbed
