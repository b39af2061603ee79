#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// Text inside the program is UTF-8. Text from the network (headers, metadata, directory and feed
// answers) and from the settings file is 8-bit of unknown encoding: these turn it into UTF-8.

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// `bytes` unchanged when it is valid UTF-8; otherwise every byte read as Windows-1252, so a
// Latin-1 station title shows its accents instead of replacement marks. Bytes that Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same value.
std::string NetworkToUtf8(std::string_view bytes);

// `utf8` without control characters (C0, DEL and the C1 range U+0080-U+009F), a tab turned into
// a blank: the form of every station name, genre and title taken from a station or a playlist
// before it is shown or stored. Expects UTF-8 (NetworkToUtf8's output).
std::string RemoveControlCharacters(std::string_view utf8);

// The longest prefix of `text` of at most `max_bytes` bytes that does not end inside a UTF-8
// sequence. Bytes that are not UTF-8 at all count as whole characters.
std::string_view TruncateUtf8(std::string_view text, std::size_t max_bytes);

// `text` without the bytes of 32 or less (blanks, line breaks and other controls) at either end:
// how typed addresses, header values, playlist lines and directory texts are read.
std::string_view TrimBlanks(std::string_view text);

// ASCII-only case-insensitive comparison (station addresses, element names, header keys).
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix);
std::string ToAsciiUpper(std::string_view text);
std::string ToAsciiLower(std::string_view text);

}  // namespace kestrune
