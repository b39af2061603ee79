#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "directory/directory_client.h"
#include "directory/refresh_worker.h"
#include "loopback_server.h"
#include "platform/recording_message_target.h"

namespace kestrune::testing {

using namespace std::chrono_literals;

// Short enough for a test to fail fast, long enough for a loaded machine to answer.
inline constexpr HttpTimeouts kTestTimeouts{2000ms, 1000ms};
// A generous bound, used only to catch hangs.
inline constexpr auto kHang = 20s;
inline const std::string kBase(kDirectoryBasePath);

// Waits for the worker's UM_REFRESH_DONE, finishes the run and takes the result it carries.
inline RefreshResult TakeRefreshResult(RecordingMessageTarget& target, RefreshWorker& worker) {
  std::optional<Message> done = target.WaitFor(UM_REFRESH_DONE, kHang);
  EXPECT_TRUE(done);
  if (!done) {
    return {};
  }
  worker.Finish();
  EXPECT_EQ(done->wparam, 0);
  EXPECT_EQ(done->lparam, 0);
  RefreshResult* result = done->PayloadAs<RefreshResult>();
  EXPECT_NE(result, nullptr);
  return result != nullptr ? std::move(*result) : RefreshResult{};
}

}  // namespace kestrune::testing
