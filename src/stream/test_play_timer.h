#pragma once

#include <chrono>

namespace kestrune {

// Timer 1 on a test-play window ends the test play after a minute. The graph thread sets it once
// the station plays (and holds the minute while it reconnects), the session kills it when it
// ends, and the test-play screen ends the test play when it fires.
inline constexpr int kTestPlayTimerId = 1;
inline constexpr std::chrono::milliseconds kTestPlayPeriod{60000};

}  // namespace kestrune
