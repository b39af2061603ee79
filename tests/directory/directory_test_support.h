#pragma once

#include <chrono>
#include <string>

#include "directory/directory_client.h"
#include "loopback_server.h"

namespace kestrune::testing {

using namespace std::chrono_literals;

// Short enough for a test to fail fast, long enough for a loaded machine to answer.
inline constexpr HttpTimeouts kTestTimeouts{2000ms, 1000ms};
// A generous bound, used only to catch hangs.
inline constexpr auto kHang = 20s;
inline const std::string kBase(kDirectoryBasePath);

}  // namespace kestrune::testing
