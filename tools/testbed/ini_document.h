#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::testbed {

// One "key=value" line of an INI section. Keys may repeat; the order of the file is kept.
struct IniEntry {
  std::string key;
  std::string value;
  int line = 0;
};

// "[name argument]" followed by its entries. Entries before the first section header belong to
// a section with an empty name.
struct IniSection {
  std::string name;
  std::string argument;
  int line = 0;
  std::vector<IniEntry> entries;

  // The last value given for `key`, or nullptr.
  const std::string* Find(std::string_view key) const;
  // Every value given for `key`, in file order.
  std::vector<std::string> FindAll(std::string_view key) const;
};

struct IniDocument {
  std::vector<IniSection> sections;
  std::string error;  // empty when the text parsed
  int error_line = 0;

  explicit operator bool() const { return error.empty(); }
};

// Parses the test bed's configuration and catalogue format: "#" or ";" starts a comment line,
// "[name argument]" starts a section, every other non-blank line is "key=value" with both sides
// trimmed of blanks. A value may use the escapes \n, \r, \t and \\ so that texts can hold line
// breaks. Never throws; a malformed line makes the whole document fail with its line number.
IniDocument ParseIni(std::string_view text);

}  // namespace kestrune::testbed
