#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// Escapes a value for a directory query string: letters, digits and "-._~" are kept, every other
// byte of the UTF-8 text becomes "%XX" in upper-case hexadecimal (a space "%20", "&" "%26").
std::string EscapeQueryValue(std::string_view value);

}  // namespace kestrune
