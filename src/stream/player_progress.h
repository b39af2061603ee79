#pragma once

#include <cstdint>

namespace kestrune {

// UM_PLAYER_PROGRESS's wParam, read by player control: 0 buffering (lParam the percentage) and
// kProgressPlaying playing, both posted by the playback graph thread; kProgressReconnecting
// reconnecting (lParam the try, 1 to kReconnectTries), posted by the stream session as each try
// begins, so none goes unseen however fast the tries fail.
inline constexpr std::int64_t kProgressPlaying = -1;
inline constexpr std::int64_t kProgressReconnecting = -2;

}  // namespace kestrune
