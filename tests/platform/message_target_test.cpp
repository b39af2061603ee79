/*
 * Tests the recording message target: messages posted from another thread arrive with their
 * payload, and timer calls are recorded without waiting for them to run out.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/recording_message_target.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

TEST(RecordingMessageTargetTest, PayloadTravelsWithItsMessage) {
  RecordingMessageTarget target;
  std::thread poster([&] {
    target.Post(Message{UM_PLAYER_PROGRESS, 40, 0, nullptr});
    target.Post(MakeMessage(UM_STREAM_HEADER, 0, 0, std::string("ICY 200 OK")));
  });
  auto header = target.WaitFor(UM_STREAM_HEADER, 5s);
  // The join comes before the assertions because a failed ASSERT leaves the test at once, and
  // destroying a joinable thread ends the process.
  poster.join();
  ASSERT_TRUE(header.has_value());
  ASSERT_NE(header->PayloadAs<std::string>(), nullptr);
  EXPECT_EQ(*header->PayloadAs<std::string>(), "ICY 200 OK");
  EXPECT_EQ(header->PayloadAs<int>(), nullptr) << "wrong payload type gives null";
  EXPECT_EQ(target.QueuedCount(), 0u) << "WaitFor drops what came before the match";
  EXPECT_FALSE(target.Next(10ms).has_value());
}

TEST(RecordingMessageTargetTest, RecordsTimers) {
  RecordingMessageTarget target;
  target.SetTimer(1, 60000ms);
  EXPECT_EQ(target.Timers().at(1), 60000ms);
  // Killing a timer removes its entry but leaves a count of the kills for that id.
  target.KillTimer(1);
  EXPECT_TRUE(target.Timers().empty());
  EXPECT_EQ(target.TimerKills(1), 1);
}

}  // namespace
}  // namespace kestrune
