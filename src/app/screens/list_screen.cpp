/*
 * Shows a column of stations and runs commands on the checked one, taking them from the favorites
 * model or the request's list as Shown() decides. For a search, the first show event queues
 * RequestFirstPage(), and TurnPage() asks for later pages. Both go through RequestPage(), which
 * collects stations on a worker and adds them to the request's list before it calls back to Fill()
 * and LayOut(). The controls and the list behind them share their indexes, so what removes or
 * clears one must do the same to the other.
 */
#include "app/screens/list_screen.h"

#include <QShowEvent>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/kit/screen_ids.h"
#include "app/screens/chooser_dialog.h"
#include "app/screens/station_properties_screen.h"
#include "app/screens/station_screen_ids.h"
#include "app/screens/view_test_screen.h"
#include "directory/directory_calls.h"

namespace kestrune {
namespace {

using namespace station_screen;

constexpr MenuEntry kHotPicksMenuEntries[] = {
    {kViewAndAddPick, kViewAndAddPickItem},
    {command::kBack, text::kBack},
};
constexpr MenuEntry kResultsMenuEntries[] = {
    {kViewAndAddResult, kViewAndAddResultItem},
    {kNextResults, kNextResultsItem},
    {kPreviousResults, kPreviousResultsItem},
    {command::kBack, text::kBack},
};
constexpr MenuEntry kFavoritesMenuEntries[] = {
    {kView, kViewItem},
    {kDelete, kDeleteItem},
    {command::kBack, text::kBack},
};

constexpr int kPageLabelTop = 5;
constexpr int kAfterPageLabel = 10;  // below the page label
constexpr int kFullPage = 20;        // a page of this many stations may have a next one

const char* TitleOf(ListKind kind) {
  switch (kind) {
    case ListKind::kHotPicks:
      return kHotPicksTitle;
    case ListKind::kShoutcastResults:
    case ListKind::kOtherResults:
      return kResultsTitle;
    case ListKind::kFavorites:
      break;
  }
  return kFavoritesTitle;
}

std::span<const MenuEntry> MenuOf(ListKind kind) {
  switch (kind) {
    case ListKind::kHotPicks:
      return kHotPicksMenuEntries;
    case ListKind::kShoutcastResults:
    case ListKind::kOtherResults:
      return kResultsMenuEntries;
    case ListKind::kFavorites:
      break;
  }
  return kFavoritesMenuEntries;
}

void Enable(QMenu& menu, int id, bool enabled) {
  if (QAction* action = FindCommand(menu, id)) {
    action->setEnabled(enabled);
  }
}

}  // namespace

// The base is built first and reads request.kind before the request is moved into request_.
// request_ and pane_ are declared ahead of station_blocks_, which takes the bitmap and the pane's
// content from them, so that member order must stay.
ListScreen::ListScreen(const StationScreenContext& context, QWidget& owner,
                       ListScreenRequest request)
    : ScreenDialog(context.screen, owner, TitleOf(request.kind), MenuOf(request.kind)),
      station_context_(context),
      request_(std::move(request)),
      pane_(new ScrollPane(this)),
      station_blocks_(pane_->content(), request_.item_bitmap,
                      QSize(request_.item_width, request_.item_height)),
      errand_(context.services, *this) {
  pane_->setAccessibleName(windowTitle());
  page_label_ = new QLabel(QString::fromUtf8(kPageFormat).arg(page_), &pane_->content());
  SetControlId(*page_label_, kPageLabel);
  if (IsSearch()) {
    page_label_->setText(QString::fromUtf8(kSearching));
  } else {
    page_label_->hide();
    page_label_->clear();
    first_page_done_ = true;
  }
  Fill();
  LayOut();
}

bool ListScreen::IsSearch() const {
  return request_.kind == ListKind::kShoutcastResults || request_.kind == ListKind::kOtherResults;
}

void ListScreen::showEvent(QShowEvent* event) {
  ScreenDialog::showEvent(event);
  // A widget can be shown more than once; the flag keeps a later show from asking for the first
  // page again.
  if (IsSearch() && !first_page_asked_) {
    first_page_asked_ = true;
    // After the show is painted, so "Searching..." is on the screen while the request runs.
    QMetaObject::invokeMethod(
        this, [this] { RequestFirstPage(); }, Qt::QueuedConnection);
  }
}

void ListScreen::RequestFirstPage() {
  ShowSearching();
  RequestPage([this](bool) {
    // A failure leaves the list empty, which says "No results!".
    first_page_done_ = true;
    shows_searching_ = false;
    Fill();
    LayOut();
  });
}

void ListScreen::RequestPage(std::function<void(bool)> answered) {
  SearchQuery query;
  query.text = request_.search_text;
  query.genre = request_.genre;
  query.shoutcast = request_.kind == ListKind::kShoutcastResults;
  query.page = page_;
  // Both the answer handler and the failed-start path below need the callback, and it can be moved
  // only once, so they share it.
  auto shared_answered = std::make_shared<std::function<void(bool)>>(std::move(answered));
  // The first function runs on the worker and gets its own copy of the query, so it reads none of
  // the screen's fields. The second runs on the UI thread and may touch them.
  const bool started = errand_.Start<StationsAnswer>(
      [query](StationDirectory& directory, const DirectoryClient& via) {
        return CollectStations(
            [&](StationList& list) { return DirectoryCalls(directory, via).Search(query, list); });
      },
      [this, shared_answered](StationsAnswer answer) {
        // A failed request counts as 0 listed, so PageFull() then goes by the shown stations
        // alone.
        listed_ = answer.status ? answer.status.value->listed : 0;
        // The stations go in before the callback runs, because its Fill() reads them from this
        // list.
        for (StationFields& fields : answer.stations) {
          request_.stations->Add(std::move(fields));
        }
        (*shared_answered)(static_cast<bool>(answer.status));
      });
  // Here the callback runs before RequestPage() returns, so callers must finish their own
  // preparation before they call it.
  if (!started) {
    (*shared_answered)(false);  // no thread for it: as a failed request
  }
}

void ListScreen::ShowSearching() {
  // Set before LayOut(): once the first page is done, LayOutContent() would otherwise replace the
  // text with the page number or "No results!".
  shows_searching_ = true;
  page_label_->setText(QString::fromUtf8(kSearching));
  LayOut();
}

void ListScreen::Fill() {
  station_blocks_.Fill(Shown());
  CheckFirst();
}

void ListScreen::CheckFirst() {
  station_blocks_.Choose(request_.kind == ListKind::kFavorites ? request_.initial_selection : -1);
}

void ListScreen::LayOut() {
  pane_->Relayout(
      ClientRect(), [this](int width) { return LayOutContent(width); }, ScrollKeep::kRelative);
}

QSize ListScreen::LayOutContent(int width) {
  int y = 0;
  if (IsSearch()) {
    // While a page is asked for (and after a page failed to come) the label keeps saying so.
    if (first_page_done_ && !shows_searching_) {
      // A page whose stations were all left out still has its number, so Next makes sense.
      const bool shows_page = page_ > 0 && (!station_blocks_.empty() || PageFull());
      // With 20 stations listed and all of them left out, page 3 still shows its number; with 12
      // listed and all left out, it says "No results!".
      page_label_->setText(shows_page ? QString::fromUtf8(kPageFormat).arg(page_)
                                      : QString::fromUtf8(kNoResults));
    }
    page_label_->setGeometry(0, kPageLabelTop, width, page_label_->sizeHint().height());
    // Counted from the label's height, not its bottom edge: a label 16 pixels high covers 5 to 21
    // and the stations start at 26, which leaves a gap of 5.
    y = page_label_->height() + kAfterPageLabel;
  }
  return QSize(width, station_blocks_.LayOut(y, width));
}

std::optional<int> ListScreen::CheckedIndex() const {
  return station_blocks_.CheckedIndex();
}

// A favorites request carries no list, so request_.stations may be dereferenced for the other
// kinds only.
const StationList& ListScreen::Shown() const {
  return request_.kind == ListKind::kFavorites ? station_context_.services.favorites().stations()
                                               : *request_.stations;
}

// Null when nothing is checked. The result points into the shown list, so do not keep it past a
// removal or a Clear() there.
const StationRecord* ListScreen::CheckedStation() const {
  const std::optional<int> index = CheckedIndex();
  return index ? Shown().At(static_cast<std::uint32_t>(*index)) : nullptr;
}

// The menus of the kinds hold different commands; Enable() passes over an id that the menu lacks,
// so one routine serves them all.
void ListScreen::OnPrepareMenu(QMenu& menu) {
  const bool empty = station_blocks_.empty();
  for (const int id : {kViewAndAddResult, kView, kDelete}) {
    Enable(menu, id, !empty);
  }
  // Keeping this off on page 1 is what stops page_ from reaching 0, as TurnPage() checks no
  // bounds.
  Enable(menu, kPreviousResults, page_ >= 2);
  Enable(menu, kNextResults, PageFull());
}

// The larger count decides: 20 listed with 3 left out shows 17, yet max(17, 20) reaches 20 and
// Next stays on.
bool ListScreen::PageFull() const {
  return std::max<std::int64_t>(Shown().Count(), listed_) >= kFullPage;
}

void ListScreen::OnCommand(int id) {
  switch (id) {
    case kViewAndAddPick:
    case kViewAndAddResult:
      ViewAndAdd();
      break;
    case kView:
      View();
      break;
    case kDelete:
      Delete();
      break;
    case kNextResults:
      TurnPage(1);
      break;
    case kPreviousResults:
      TurnPage(-1);
      break;
    default:
      break;
  }
}

// The player stops even if the user then cancels, since Cancel matches neither answer below. Only
// the hot picks and results menus lead here, so the station lies in the request's list and adding
// it to the favorites does not change the list it points into.
void ListScreen::ViewAndAdd() {
  station_context_.player.Stop();
  ChooserDialog chooser(*this);
  const int answer = chooser.exec();
  const StationRecord* station = CheckedStation();
  if (station == nullptr) {
    return;
  }
  if (answer == kChoseAdd) {
    AddToFavorites(*station);
  } else if (answer == kChoseTestPlay) {
    ViewTestScreen test(station_context_, *this, *station);
    if (test.exec() == 1) {
      AddToFavorites(*station);
    }
  }
}

// A refused Add() alone does not prove a duplicate: the box appears only when the favorites hold
// the same URL. A station without a URL gets no message.
void ListScreen::AddToFavorites(const StationRecord& station) {
  FavoritesModel& favorites = station_context_.services.favorites();
  if (!favorites.Add(station.fields()) && station.url() &&
      favorites.stations().FindByUrl(*station.url())) {
    Show(AlreadyInFavoritesBox());
  }
}

void ListScreen::View() {
  if (const StationRecord* station = CheckedStation()) {
    StationPropertiesScreen properties(station_context_.screen, *this, *station,
                                       station_context_.services.directory().ListsShoutcast());
    properties.exec();
  }
}

void ListScreen::Delete() {
  if (Show(DeleteStationQuestion()) != BoxAnswer::kYes) {
    return;
  }
  // Read once, after the question and before either removal, because the same index must hit both
  // the controls and the model.
  const std::optional<int> index = CheckedIndex();
  if (!index) {
    return;
  }
  station_context_.player.Stop();
  // Only the deleted station's controls go; re-creating thousands of them would freeze the
  // window.
  station_blocks_.Remove(static_cast<std::size_t>(*index));
  if (request_.kind == ListKind::kFavorites) {
    station_context_.services.favorites().Remove(*index);
  } else {
    request_.stations->Remove(static_cast<std::uint32_t>(*index));
  }
  CheckFirst();
  LayOut();
}

void ListScreen::TurnPage(int step) {
  // Changed first because RequestPage() puts page_ in the query. It keeps the new value when the
  // request fails, so after a failed page 3 Previous asks for page 2.
  page_ += step;
  // With the count reset and the old stations gone, Next stays off until the answer comes, and the
  // answer's stations are appended to an empty list.
  listed_ = 0;
  station_blocks_.Clear();
  request_.stations->Clear();
  ShowSearching();
  RequestPage([this](bool ok) {
    if (!ok) {
      Show(PageFailedBox());
      return;  // the label still says "Searching..."; the list stays empty
    }
    shows_searching_ = false;
    Fill();
    LayOut();
  });
}

}  // namespace kestrune
