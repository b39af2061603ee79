#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrune {

// The character entity references of HTML 4.01 (Latin-1, symbols and special sets): directory
// answers use them freely, but an XML parser knows only five, so they are turned into numeric
// references before parsing. Read-only after its first use, so any thread may call these.

struct HtmlEntity {
  std::string_view name;
  std::uint32_t code_point;
};

// All 252 entries (`apos` is not among them: HTML 4.01 does not define it).
std::span<const HtmlEntity> HtmlEntities();

// The code point of `name`, matched with exact letter case (`Agrave` is not `agrave`).
std::optional<std::uint32_t> LookupHtmlEntity(std::string_view name);

// Rewrites every "&name;" whose name is in the table as "&#code;". An "&" with no ";" after it,
// or whose name (up to the first ";") is unknown or 64 bytes or longer, stays as it is, and
// scanning goes on with the byte after that "&". Pure; any bytes are accepted.
std::string RewriteEntities(std::string_view text);

}  // namespace kestrune
