#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include "platform/stop_event.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

TEST(WorkerThreadTest, ReportsActivityAndExitCode) {
  StopEvent release;
  WorkerThread worker;
  EXPECT_FALSE(worker.IsActive());
  EXPECT_FALSE(worker.ExitCode().has_value());

  ASSERT_TRUE(worker.Start([&] {
    release.Wait(10s);
    return 7;
  }));
  EXPECT_TRUE(worker.IsActive());
  EXPECT_FALSE(worker.ExitCode().has_value());
  EXPECT_FALSE(worker.Start([] { return 0; })) << "a second start while one runs";

  release.Signal();
  EXPECT_EQ(worker.Join(), 7);
  EXPECT_FALSE(worker.IsActive());
  EXPECT_EQ(worker.ExitCode(), 7);

  ASSERT_TRUE(worker.Start([] { return 3; })) << "restart after join";
  EXPECT_EQ(worker.Join(), 3);
}

TEST(WorkerThreadTest, JoinWithoutStart) {
  WorkerThread worker;
  EXPECT_FALSE(worker.Join().has_value());
}

}  // namespace
}  // namespace kestrune
