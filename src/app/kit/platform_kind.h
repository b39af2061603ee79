#pragma once

namespace kestrune {

// Which kind of device the program lays itself out for. Only the screens opened from the main
// window differ between the kinds; the main window looks the same on all three.
enum class PlatformKind : int { kOther = 0, kPocketPc = 1, kSmartphone = 2 };

// From the platform type text (KESTRUNE_PLATFORM): "SmartPhone" is a Smartphone, any other text
// but "PocketPC" is another platform, and a missing text (the query failed) or "PocketPC" is a
// Pocket PC with a touch screen.
PlatformKind PlatformKindFrom(const char* platform_text);

// Reads KESTRUNE_PLATFORM.
PlatformKind QueryPlatformKind();

}  // namespace kestrune
