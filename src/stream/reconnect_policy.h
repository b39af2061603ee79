#pragma once

#include <chrono>

namespace kestrune {

// Reconnection after a playing stream drops: up to this many tries, the first at once and each
// later one after the next back-off, and none begun later than kReconnectWindow after the drop.
// Drops within that window of the first share its tries.
inline constexpr int kReconnectTries = 5;
inline constexpr std::chrono::milliseconds kReconnectBackoff[] = {
    std::chrono::milliseconds{1000}, std::chrono::milliseconds{2000},
    std::chrono::milliseconds{4000}, std::chrono::milliseconds{8000}};
inline constexpr std::chrono::seconds kReconnectWindow{60};
// A try's TCP connect gives up after this long: a host that drops the attempts silently would
// otherwise hold one try for the system's two minutes of retransmissions.
inline constexpr std::chrono::seconds kReconnectConnectLimit{10};
// A connection that delivers nothing for this long while playing counts as dropped.
inline constexpr std::chrono::milliseconds kStallLimit{6000};

}  // namespace kestrune
