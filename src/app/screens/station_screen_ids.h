#pragma once

#include "platform/message_box.h"

namespace kestrune::station_screen {

// Dialogs.
inline constexpr int kListDialog = 111;
inline constexpr int kChooserDialog = 117;
inline constexpr int kViewTestDialog = 118;
inline constexpr int kSearchDialog = 121;
inline constexpr int kPropertiesDialog = 126;

// Menus.
inline constexpr int kHotPicksMenu = 112;
inline constexpr int kViewTestMenu = 119;
inline constexpr int kSearchMenu = 120;
inline constexpr int kResultsMenu = 122;
inline constexpr int kFavoritesMenu = 125;
inline constexpr int kPropertiesMenu = 127;

// List screen: the page label, then four bands of controls, one of each per station.
inline constexpr int kPageLabel = 1031;
inline constexpr int kFirstRadio = 1250;
inline constexpr int kFirstPicture = 2250;
inline constexpr int kFirstReliability = 3250;
inline constexpr int kFirstSeparator = 4250;

// Chooser buttons; the dialog ends with the answer.
inline constexpr int kAddItButton = 1017;
inline constexpr int kTestPlayButton = 1018;
inline constexpr int kCancelButton = 2;
enum ChooserAnswer : int { kChoseCancel = 0, kChoseAdd = 1, kChoseTestPlay = 2 };

// Value fields of the station properties and the view-and-test screen.
inline constexpr int kShoutcastNote = 1019;
inline constexpr int kUrlField = 1020;
inline constexpr int kPlayerStatusField = 1021;
inline constexpr int kSongField = 1022;
inline constexpr int kNameField = 1023;
inline constexpr int kReliabilityField = 1024;
inline constexpr int kRatingField = 1025;
inline constexpr int kBitrateField = 1026;
inline constexpr int kGenreField = 1027;
inline constexpr int kResponseStatusField = 1028;
inline constexpr int kShoutcastField = 1034;
// The codec the community directory lists; only for a station that has one.
inline constexpr int kCodecField = 1050;

// Search screen.
inline constexpr int kPoweredBy = 1029;
inline constexpr int kSearchField = 1030;
// The genre radio buttons start at kFirstRadio: "All genres", then one per genre.

// Menu commands ("Back" is command::kBack).
inline constexpr int kViewAndAddPick = 40039;
inline constexpr int kNextResults = 40051;
inline constexpr int kPreviousResults = 40052;
inline constexpr int kViewAndAddResult = 40053;
inline constexpr int kView = 40054;
inline constexpr int kDelete = 40055;
inline constexpr int kTestPlay = 40041;
inline constexpr int kAddToFavorites = 40045;
inline constexpr int kSearch = 40046;

// Texts, word for word.
inline constexpr const char* kHotPicksTitle = "Picks of the month";
inline constexpr const char* kResultsTitle = "Search";
inline constexpr const char* kFavoritesTitle = "Favorites";
inline constexpr const char* kPropertiesTitle = "Station properties";
inline constexpr const char* kSearchTitle = "Search for stations";
inline constexpr const char* kViewTestTitle = "View and Test station";
// What the main window's title says while the view-and-test screen is open (touch-screen kind).
inline constexpr const char* kViewTestMainTitle = "View and Test Station";

inline constexpr const char* kViewAndAddPickItem = "View and add this station";
inline constexpr const char* kViewAndAddResultItem = "View and add to Favorites";
inline constexpr const char* kNextResultsItem = "Next Search Results";
inline constexpr const char* kPreviousResultsItem = "Previous Search Results";
inline constexpr const char* kViewItem = "View";
inline constexpr const char* kDeleteItem = "Delete";
inline constexpr const char* kTestPlayItem = "Test Play";
inline constexpr const char* kStopItem = "Stop";
inline constexpr const char* kAddToFavoritesItem = "Add to favorites";
inline constexpr const char* kSearchItem = "Search!";

inline constexpr const char* kPageFormat = "PAGE #%1";
inline constexpr const char* kSearching = "Searching... One moment, please";
inline constexpr const char* kNoResults = "No results!";
inline constexpr const char* kReliabilityFormat = "Reliability: %1, Raiting: %2";

inline constexpr const char* kChooserText = "Add to favorites or TestPlay?";
inline constexpr const char* kAddItText = "Add it";
inline constexpr const char* kTestPlayText = "TestPlay";
inline constexpr const char* kCancelText = "Cancel";

inline constexpr const char* kPoweredByText = "Powered by SHOUTcast(TM)";
inline constexpr const char* kSearchForLabel = "Search for:";
inline constexpr const char* kAllGenres = "All genres";
inline constexpr const char* kShoutcastNoteText = "SHOUTcast (TM) station";
inline constexpr const char* kYes = "Yes";
inline constexpr const char* kNo = "No";

// Boxes, word for word.
inline MessageBoxSpec AlreadyInFavoritesBox() {
  return {"This station is already in Favorites.", "Station", BoxIcon::kInformation,
          BoxButtons::kOk};
}
inline MessageBoxSpec DeleteStationQuestion() {
  return {"Are you sure you want to delete this station?", "Delete", BoxIcon::kQuestion,
          BoxButtons::kYesNo};
}
inline MessageBoxSpec PageFailedBox() {
  return {"Failed to get the stations list!", "Error", BoxIcon::kError, BoxButtons::kOk};
}
inline MessageBoxSpec AddStationQuestion() {
  return {"Are you sure you want to add this station to Favorites?", "Favorites",
          BoxIcon::kQuestion, BoxButtons::kYesNo};
}
inline MessageBoxSpec MinuteOverQuestion() {
  return {"Add to favorites?", "Favorites", BoxIcon::kQuestion, BoxButtons::kYesNo};
}
inline MessageBoxSpec BadAddressBox() {
  return {"Can't parse the station URL!", "Error", BoxIcon::kError, BoxButtons::kOk};
}

}  // namespace kestrune::station_screen
