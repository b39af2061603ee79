#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

#include "platform/message_box.h"

namespace kestrune {

// Answers boxes from a script (OK when the script is empty) and keeps every box it was shown.
// `while_open` runs while a box is "open", before it is answered (a test lets time pass there),
// and `most_open` counts how many boxes were ever open at once.
class ScriptedPrompter final : public Prompter {
 public:
  BoxAnswer Show(const MessageBoxSpec& box) override {
    shown.push_back(box);
    ++open_;
    most_open = std::max(most_open, open_);
    if (while_open) {
      while_open(box);
    }
    --open_;
    if (answers.empty()) {
      return BoxAnswer::kOk;
    }
    const BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // Forgets every box and the script, as a new test starts.
  void Reset() {
    answers.clear();
    shown.clear();
    while_open = nullptr;
    most_open = 0;
  }

  std::deque<BoxAnswer> answers;
  std::vector<MessageBoxSpec> shown;
  std::function<void(const MessageBoxSpec&)> while_open;
  int most_open = 0;

 private:
  int open_ = 0;
};

}  // namespace kestrune
