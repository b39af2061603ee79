/*
 * Tests StopEvent, a manual-reset event that can be waited on directly, through its descriptor or
 * together with others. A signal stays visible to every wait until Reset clears it. When no
 * descriptor is available the event is invalid, yet its calls still return normally.
 */
#include "platform/stop_event.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <optional>
#include <thread>

#include "no_spare_descriptors.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

// The zero timeout makes poll report the present state without blocking.
bool FdReadable(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLIN) != 0;
}

TEST(StopEventTest, ManualResetLifecycle) {
  StopEvent event;
  EXPECT_FALSE(event.IsSignalled());
  EXPECT_FALSE(FdReadable(event.Fd()));

  event.Signal();
  // Signals do not add up: the single Reset below clears both.
  event.Signal();
  // Manual reset: waiting does not consume the signal.
  EXPECT_TRUE(event.Wait(0ms));
  EXPECT_TRUE(event.IsSignalled());
  EXPECT_TRUE(FdReadable(event.Fd()));

  event.Reset();
  EXPECT_FALSE(event.IsSignalled());
  EXPECT_FALSE(FdReadable(event.Fd()));
  event.Reset();  // resetting a clear event is harmless
  EXPECT_FALSE(event.IsSignalled());
}

TEST(StopEventTest, TimedWaitTimesOutAndWakesOnSignal) {
  StopEvent event;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.Wait(30ms));
  // One millisecond of slack allows for rounding in the wait.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 29ms);

  std::thread signaller([&] {
    std::this_thread::sleep_for(20ms);
    event.Signal();
  });
  EXPECT_TRUE(event.Wait(10s));
  signaller.join();
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

TEST(StopEventTest, WaitAnyReportsTheSignalledEvent) {
  StopEvent stop;
  StopEvent wake;
  EXPECT_EQ(StopEvent::WaitAny({&stop, &wake}, std::chrono::milliseconds(5)), -1);
  wake.Signal();
  // The result is the position in the list, so `wake` gives 1; -1 means that the time ran out.
  EXPECT_EQ(StopEvent::WaitAny({&stop, &wake}, std::chrono::seconds(5)), 1);
  stop.Signal();
  EXPECT_EQ(StopEvent::WaitAny({&stop, &wake}, std::chrono::seconds(5)), 0)
      << "the first of several signalled events";
}

TEST(StopEventTest, NoDescriptorLeftMakesAnInvalidEventNotAnEnd) {
  // The optional lets the event be created under the limit and outlive it, so the checks below run
  // with descriptors available again.
  std::optional<StopEvent> event;
  {
    testing::NoSpareDescriptors limit;
    ASSERT_TRUE(limit.Active());
    event.emplace();
  }
  EXPECT_FALSE(event->IsValid());
  // Harmless to use: never signalled, and a wait times out.
  event->Signal();
  EXPECT_FALSE(event->IsSignalled());
  EXPECT_FALSE(event->Wait(1ms));
  event->Reset();
  EXPECT_EQ(StopEvent::WaitAny({&*event}, 1ms), -1);

  StopEvent fine;
  EXPECT_TRUE(fine.IsValid());
}

}  // namespace
}  // namespace kestrune
