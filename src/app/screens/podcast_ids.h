/*
 * Gives the podcast screens one set of control ids, command ids and wording. The list screen
 * builds its menu from the command ids and item texts, then switches on the same ids to run the
 * choice. The box functions only describe a message; the caller shows it and acts on the answer.
 */
#pragma once

#include <string>

#include "platform/message_box.h"

namespace kestrune::podcast_screen {

// Dialogs.
inline constexpr int kListDialog = 136;
inline constexpr int kAddDialog = 137;
inline constexpr int kReadingDialog = 138;

// Controls.
inline constexpr int kEmptyText = 1042;
inline constexpr int kFeedList = 1043;
inline constexpr int kReadingText = 1044;
inline constexpr int kAddHelp = 1036;
inline constexpr int kAddressField = 1020;

// Menu commands ("Back" is command::kBack).
inline constexpr int kRead = 40073;
// Must differ from kRead and kDelete: all three are case labels in one switch.
inline constexpr int kAdd = 40056;
inline constexpr int kDelete = 40055;

// Texts, word for word.
inline constexpr const char* kListTitle = "Podcast";
inline constexpr const char* kAddTitle = "Add a feed";
inline constexpr const char* kReadingTitle = "Podcast feed";
inline constexpr const char* kEmptyListText =
    "No feeds entered. You can enter a new feed form the menu.";
inline constexpr const char* kAddHelpText = "Please enter the feed URL:";
inline constexpr const char* kAddressLabel = "URL:";
inline constexpr const char* kReadingMessage = "Reading RSS feed ...";
inline constexpr const char* kReadItem = "Read";
inline constexpr const char* kAddItem = "Add";
inline constexpr const char* kDeleteItem = "Delete";

// Boxes, word for word.
inline MessageBoxSpec DeleteQuestion(const std::string& feed_name) {
  // The name goes in unchanged, so a feed called Jazz is asked about as "Jazz", quotation marks
  // included.
  return {"Are you sure you want to delete the \"" + feed_name + "\" feed?", "Delete a feed",
          BoxIcon::kQuestion, BoxButtons::kYesNo};
}
inline MessageBoxSpec NoAddressBox() {
  return {"Please enter a URL.", "URL", BoxIcon::kError, BoxButtons::kOk};
}
inline MessageBoxSpec InvalidAddressBox() {
  return {"Please enter a valid URL.", "URL", BoxIcon::kError, BoxButtons::kOk};
}

}  // namespace kestrune::podcast_screen
