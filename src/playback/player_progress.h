#pragma once

#include <cstdint>

namespace kestrune {

// UM_PLAYER_PROGRESS's wParam, posted by the playback graph thread and read by player control:
// 0 buffering (lParam the percentage), kProgressPlaying playing, kProgressReconnecting
// reconnecting (lParam the try, 1 to kReconnectTries).
inline constexpr std::int64_t kProgressPlaying = -1;
inline constexpr std::int64_t kProgressReconnecting = -2;

}  // namespace kestrune
