#pragma once

#include <QImage>
#include <QLabel>

#include <functional>
#include <optional>

#include "app/kit/scroll_pane.h"
#include "app/screens/station_blocks.h"
#include "app/screens/station_screen_context.h"
#include "app/services/directory_errand.h"
#include "model/station_list.h"

namespace kestrune {

// What a list screen shows, chosen by the command that opens it.
enum class ListKind : int {
  kHotPicks = 0,
  kShoutcastResults = 1,
  kOtherResults = 2,
  kFavorites = 3,
};

// What a command hands the list screen; kept by the screen for its whole life.
struct ListScreenRequest {
  ListKind kind = ListKind::kFavorites;
  const QImage* item_bitmap = nullptr;  // shown under every SHOUTcast station
  int item_width = 161;
  int item_height = 30;
  int initial_selection = -1;  // favorites: the station checked first, or -1 for the first
  OptionalText search_text;    // search kinds: the words searched for
  OptionalText genre;          // search kinds: the genre chosen
  // The stations shown by the hot picks and the search kinds, which fill it a page at a time.
  // None for the favorites: the screen shows them and deletes through the favorites' model.
  StationList* stations = nullptr;
};

// The list screen (dialog 111): the hot picks, a search's results a page at a time, or the
// favorites, in a scrollable StationBlocks column, with the commands of its kind: view, add
// (through the chooser and the view-and-test screen), delete, and the next or previous page.
// The first page of a search is requested once the screen shows, so "Searching..." is seen.
// Pages are requested on a worker while the label says "Searching... One moment, please"; Back
// cancels the request and closes at once, and an answer that comes late is dropped.
//
// UI thread only; the request's list and everything in the context outlive the screen.
class ListScreen final : public ScreenDialog {
  Q_OBJECT

 public:
  ListScreen(const StationScreenContext& context, QWidget& owner, ListScreenRequest request);

  const ListScreenRequest& request() const { return request_; }
  int page() const { return page_; }
  QLabel& page_label() const { return *page_label_; }
  ScrollPane& pane() const { return *pane_; }
  // The station whose button is checked, if any.
  std::optional<int> CheckedIndex() const;
  // Whether the first page of a search was asked for and has come back (always for the other
  // kinds).
  bool first_page_done() const { return first_page_done_; }
  // A page request is under way.
  bool searching() const { return errand_.Running(); }

 protected:
  void OnCommand(int id) override;
  void OnPrepareMenu(QMenu& menu) override;
  void LayOut() override;
  void showEvent(QShowEvent* event) override;

 private:
  bool IsSearch() const;
  void RequestFirstPage();
  // Asks for the current page on the worker; `answered` runs on this thread with the outcome
  // once the stations are in the list.
  void RequestPage(std::function<void(bool)> answered);
  void Fill();
  // Checks (and focuses) the station chosen when the list was opened, else the first.
  void CheckFirst();
  QSize LayOutContent(int width);
  void ShowSearching();
  const StationRecord* CheckedStation() const;
  // The favorites, or the stations the request brought.
  const StationList& Shown() const;

  void ViewAndAdd();
  void AddToFavorites(const StationRecord& station);
  void View();
  void Delete();
  void TurnPage(int step);
  // The page as the directory listed it was full: there may be a next one, even when stations
  // the player cannot play were left out of what is shown.
  bool PageFull() const;

  const StationScreenContext station_context_;
  ListScreenRequest request_;
  int page_ = 1;
  // How many stations the directory listed for this page, those left out counted (0: as many as
  // are shown).
  std::int32_t listed_ = 0;
  bool first_page_done_ = false;
  bool first_page_asked_ = false;
  ScrollPane* const pane_;        // owned by this
  QLabel* page_label_ = nullptr;  // owned by the pane's content
  StationBlocks station_blocks_;  // in the pane's content
  // The label says "Searching...": a page was asked for and has not come (or failed to come).
  bool shows_searching_ = false;
  DirectoryErrand errand_;  // last: cancels its request before the rest goes
};

}  // namespace kestrune
