#pragma once

namespace kestrune {

// What every screen shares: its menu's "Back" and the label of the button that opens the menu.
namespace command {
inline constexpr int kBack = 40035;
}  // namespace command

namespace text {
inline constexpr const char* kBack = "Back";
inline constexpr const char* kScreenMenu = "Menu";
}  // namespace text

}  // namespace kestrune
