#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/recording_message_target.h"
#include "playback/player.h"

namespace kestrune::testing {

// What the main window would show, line by line, for tests that drive a Player: each change of
// the status line, each title shown, the message line and the boxes.
class RecordingPlayerView final : public PlayerView {
 public:
  MessageTarget& Target() override { return target; }
  bool IsMainPlayer() const override { return true; }
  void SetStatus(const SessionStatus& status) override {
    const std::string text = StatusText(status);
    if (statuses.empty() || statuses.back() != text) {
      statuses.push_back(text);
    }
  }
  void SetSongLine(const std::string& text) override {
    song_line = text;
    if (!text.empty() && (titles.empty() || titles.back() != text)) {
      titles.push_back(text);
    }
  }
  void SetMessageLine(const std::string& text) override { message_line = text; }
  void ShowBox(const MessageBoxSpec& box) override { boxes.push_back(box); }

  std::string Status() const { return statuses.empty() ? std::string() : statuses.back(); }
  std::string Title() const { return titles.empty() ? std::string() : titles.back(); }

  // Handles the queued messages as the main window does until `done` holds or `limit` passes.
  template <typename Done>
  bool PumpUntil(Player& player, Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      if (auto message = target.Next(std::chrono::milliseconds(20))) {
        HandlePlayerMessage(player, *this, metadata, *message);
      }
    }
    return true;
  }

  RecordingMessageTarget target;
  IcyMetadata metadata;
  std::vector<std::string> statuses;
  std::vector<std::string> titles;
  std::string song_line;  // what the song line shows now
  std::string message_line;
  std::vector<MessageBoxSpec> boxes;
};

}  // namespace kestrune::testing
