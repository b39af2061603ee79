#pragma once

#include <deque>
#include <vector>

#include "platform/message_box.h"

namespace kestrune {

// Answers boxes from a script (OK when the script is empty) and keeps every box it was shown.
class ScriptedPrompter final : public Prompter {
 public:
  BoxAnswer Show(const MessageBoxSpec& box) override {
    shown.push_back(box);
    if (answers.empty()) {
      return BoxAnswer::kOk;
    }
    const BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::deque<BoxAnswer> answers;
  std::vector<MessageBoxSpec> shown;
};

}  // namespace kestrune
