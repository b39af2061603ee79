#include "platform/tracked_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <new>
#include <thread>

namespace kestrune {
namespace {

using namespace std::chrono_literals;

constexpr auto kHang = 20s;  // a bound for what must happen, never a measured time

// A job that reports its end marks itself ended first; it is still tracked until it is joined.
TEST(TrackedThreadsTest, MarkedJobIsEndedBeforeItReturns) {
  TrackedThreads threads;
  std::promise<void> marked;
  std::promise<void> release;  // after `threads`: a failed check still lets the job end
  ASSERT_TRUE(threads.StartReporting([&marked, released = release.get_future().share()](
                                         const TrackedThreads::MarkEnded& mark_ended) {
    mark_ended();
    marked.set_value();
    released.wait();
  }));
  ASSERT_EQ(marked.get_future().wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(threads.Running(), 0u);
  EXPECT_EQ(threads.Tracked(), 1u);
  release.set_value();
  threads.Reap();
  EXPECT_EQ(threads.Tracked(), 0u);
}

TEST(TrackedThreadsTest, WaitIdleReapsEndedJobsAndSwallowsFailures) {
  TrackedThreads threads;
  ASSERT_TRUE(threads.Start([] { throw std::bad_alloc(); }));
  EXPECT_TRUE(threads.WaitIdle(kHang)) << "a job that throws still ends";
  EXPECT_EQ(threads.Tracked(), 0u) << "and is joined";

  std::promise<void> release;  // after `threads`: a failed check still lets the job end
  ASSERT_TRUE(threads.Start([released = release.get_future().share()] { released.wait(); }));
  EXPECT_FALSE(threads.WaitIdle(10ms));
  EXPECT_EQ(threads.Running(), 1u);
  release.set_value();
  EXPECT_TRUE(threads.WaitIdle(kHang));
  EXPECT_EQ(threads.Tracked(), 0u);
}

TEST(TrackedThreadsTest, DestructorJoinsWhatStillRuns) {
  std::atomic<int> finished{0};
  std::promise<void> started;
  {
    TrackedThreads threads;
    ASSERT_TRUE(threads.Start([&] {
      started.set_value();
      std::this_thread::sleep_for(50ms);
      ++finished;
    }));
    started.get_future().wait();
  }
  EXPECT_EQ(finished.load(), 1);
}

}  // namespace
}  // namespace kestrune
