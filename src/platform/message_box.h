#pragma once

#include <string>

namespace kestrune {

// A message box as the program's texts describe it: the words, the caption, the icon kind and
// the buttons. Screens keep their boxes as data so tests compare them word for word; a Prompter
// shows them (QMessageBox in the program, scripted answers in tests).
enum class BoxIcon { kError, kWarning, kInformation, kQuestion };
enum class BoxButtons { kOk, kYesNo, kOkCancel };
enum class BoxAnswer { kOk, kCancel, kYes, kNo };

struct MessageBoxSpec {
  std::string text;
  std::string caption;
  BoxIcon icon = BoxIcon::kError;
  BoxButtons buttons = BoxButtons::kOk;

  friend bool operator==(const MessageBoxSpec&, const MessageBoxSpec&) = default;
};

// Shows a box modally and returns the button pressed. Called on the UI thread only.
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual BoxAnswer Show(const MessageBoxSpec& box) = 0;
};

}  // namespace kestrune
