#include "app/screens/list_screen.h"

#include <QPixmap>
#include <QShowEvent>

#include <algorithm>
#include <utility>

#include "app/screens/chooser_dialog.h"
#include "app/screens/screen_ids.h"
#include "app/screens/station_properties_screen.h"
#include "app/screens/station_screen_ids.h"
#include "app/screens/view_test_screen.h"
#include "directory/station_directory.h"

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

constexpr int kRadioRightGap = 20;  // the radio buttons end this far from the right edge
constexpr int kPageLabelTop = 5;
constexpr int kAfterPageLabel = 10;  // below the page label
constexpr int kSeparatorGap = 2;     // above the separator line
constexpr int kAfterEntry = 6;       // from the separator's top to the next station
constexpr int kFullPage = 20;        // a page of this many stations may have a next one
// Stations are kept in blocks of this many, each a widget of its own, so showing, moving or
// deleting one station touches a block's few widgets, not thousands of siblings.
constexpr std::size_t kBlockSize = 64;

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

// One line of the label's font: character height + descent - internal leading + external
// leading, as the station's reliability line is measured.
int OneLineHeight(const QWidget& widget) {
  const QFontMetrics metrics = widget.fontMetrics();
  const int em = QFontInfo(widget.font()).pixelSize();
  const int internal_leading = std::max(metrics.ascent() + metrics.descent() - em, 0);
  return metrics.height() + metrics.descent() - internal_leading + metrics.leading();
}

void Enable(QMenu& menu, int id, bool enabled) {
  if (QAction* action = FindCommand(menu, id)) {
    action->setEnabled(enabled);
  }
}

}  // namespace

ListScreen::ListScreen(const StationScreenContext& context, QWidget& owner,
                       ListScreenRequest request)
    : ScreenDialog(context.screen, owner, TitleOf(request.kind), MenuOf(request.kind)),
      station_context_(context),
      request_(std::move(request)),
      errand_(context.services, *this) {
  pane_ = new ScrollPane(this);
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
  auto shared_answered = std::make_shared<std::function<void(bool)>>(std::move(answered));
  const bool started = errand_.Start<StationsAnswer>(
      [query](StationDirectory& directory, const DirectoryClient& via) {
        return CollectStations([&](StationList& list) {
          return directory.Search(via, query, directory.Identity(via), list);
        });
      },
      [this, shared_answered](StationsAnswer answer) {
        for (StationFields& fields : answer.stations) {
          request_.stations->Add(std::move(fields));
        }
        (*shared_answered)(static_cast<bool>(answer.status));
      });
  if (!started) {
    (*shared_answered)(false);  // no thread for it: as a failed request
  }
}

void ListScreen::ShowSearching() {
  shows_searching_ = true;
  page_label_->setText(QString::fromUtf8(kSearching));
  LayOut();
}

void ListScreen::Fill() {
  const StationList& stations = *request_.stations;
  for (std::uint32_t i = 0; i < stations.Count(); ++i) {
    const StationRecord& station = *stations.At(i);
    if (blocks_.empty() || blocks_.back().count == kBlockSize) {
      // A new block is shown only once filled: its stations appear together, in one pass.
      if (!blocks_.empty()) {
        blocks_.back().widget->show();
      }
      blocks_.push_back(Block{new QWidget(&pane_->content())});  // owned by the content
      blocks_.back().widget->resize(0, 0);
      blocks_.back().widget->setAccessibleName(QStringLiteral("Stations"));
    }
    Block& block = blocks_.back();
    QWidget* parent = block.widget;
    Entry entry;
    entry.block = blocks_.size() - 1;
    entry.radio =
        new StationRadioButton(QString::fromStdString(station.name().value_or("")), parent);
    entry.radio->SetStepper([this, radio = entry.radio](int step) { Step(*radio, step); });
    // One choice among all the stations, whatever their block (Qt's own keeps it within one).
    // A QButtonGroup would do it too, but it walks its whole list on every button added.
    connect(entry.radio, &QAbstractButton::toggled, this,
            [this, radio = entry.radio](bool checked) { OnToggled(*radio, checked); });
    if (station.shoutcast()) {
      entry.picture = new QLabel(parent);
      if (request_.item_bitmap != nullptr) {
        entry.picture->setPixmap(QPixmap::fromImage(*request_.item_bitmap));
      }
      entry.picture->setAccessibleName(QStringLiteral("SHOUTcast station"));
    }
    entry.reliability = new QLabel(
        QString::fromUtf8(kReliabilityFormat).arg(station.reliability()).arg(station.rating()),
        parent);
    entry.reliability->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    entry.reliability->setAccessibleName(entry.reliability->text());
    entry.separator = new QFrame(parent);
    entry.separator->setFrameShape(QFrame::HLine);
    entry.separator->setFrameShadow(QFrame::Plain);
    entry.separator->setAccessibleName(QStringLiteral("Separator"));
    // The reliability line describes the station its button names.
    entry.radio->setAccessibleDescription(entry.reliability->text());
    SetIds(entry, static_cast<int>(i));
    // A size of their own, so that showing the block does not size each one to its contents
    // first (measuring every label's text); the layout that follows places them.
    for (QWidget* control :
         {static_cast<QWidget*>(entry.radio), static_cast<QWidget*>(entry.picture),
          static_cast<QWidget*>(entry.reliability), static_cast<QWidget*>(entry.separator)}) {
      if (control != nullptr) {
        control->resize(0, 0);
      }
    }
    ++block.count;
    entries_.push_back(entry);
  }
  if (!blocks_.empty()) {
    blocks_.back().widget->show();
  }
  CheckFirst();
}

void ListScreen::CheckFirst() {
  if (entries_.empty()) {
    return;
  }
  int checked = 0;
  if (request_.kind == ListKind::kFavorites && request_.initial_selection >= 0 &&
      request_.initial_selection < static_cast<int>(entries_.size())) {
    checked = request_.initial_selection;
  }
  entries_[static_cast<std::size_t>(checked)].radio->setChecked(true);
  entries_[static_cast<std::size_t>(checked)].radio->setFocus();
}

void ListScreen::SetIds(const Entry& entry, int index) {
  SetControlId(*entry.radio, kFirstRadio + index);
  if (entry.picture != nullptr) {
    SetControlId(*entry.picture, kFirstPicture + index);
  }
  SetControlId(*entry.reliability, kFirstReliability + index);
  SetControlId(*entry.separator, kFirstSeparator + index);
}

void ListScreen::Step(const StationRadioButton& from, int step) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&from](const Entry& entry) { return entry.radio == &from; });
  if (found == entries_.end()) {
    return;
  }
  const std::ptrdiff_t to = (found - entries_.begin()) + step;
  if (to < 0 || to >= static_cast<std::ptrdiff_t>(entries_.size())) {
    return;
  }
  // As a radio button group moves: the next station is focused and chosen.
  StationRadioButton& next = *entries_[static_cast<std::size_t>(to)].radio;
  next.setChecked(true);
  next.setFocus(Qt::OtherFocusReason);
}

void ListScreen::OnToggled(StationRadioButton& radio, bool checked) {
  if (!checked || checked_ == &radio) {
    return;
  }
  StationRadioButton* previous = std::exchange(checked_, &radio);
  if (previous != nullptr && previous->isChecked()) {
    // Qt refuses to turn off the one chosen button of a block while it is exclusive.
    previous->setAutoExclusive(false);
    previous->setChecked(false);
    previous->setAutoExclusive(true);
  }
}

void ListScreen::DestroyEntries() {
  checked_ = nullptr;
  for (Block& block : blocks_) {
    delete block.widget;  // with its stations' controls: no id of theirs is found any more
  }
  blocks_.clear();
  entries_.clear();
}

void ListScreen::RemoveEntry(std::size_t index) {
  const Entry entry = entries_[index];
  if (checked_ == entry.radio) {
    checked_ = nullptr;
  }
  delete entry.radio;
  delete entry.picture;
  delete entry.reliability;
  delete entry.separator;
  Block& block = blocks_[entry.block];
  block.laid_width = -1;
  if (--block.count == 0) {
    delete block.widget;
    block.widget = nullptr;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  // The stations below move up one place, and so do their ids.
  for (std::size_t i = index; i < entries_.size(); ++i) {
    SetIds(entries_[i], static_cast<int>(i));
  }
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
      const bool shows_page = page_ > 0 && !entries_.empty();
      page_label_->setText(shows_page ? QString::fromUtf8(kPageFormat).arg(page_)
                                      : QString::fromUtf8(kNoResults));
    }
    page_label_->setGeometry(0, kPageLabelTop, width, page_label_->sizeHint().height());
    y = page_label_->height() + kAfterPageLabel;
  }
  // Only a block whose stations changed, or a new width, is laid out again; the others move.
  std::size_t first = 0;
  for (Block& block : blocks_) {
    if (block.widget == nullptr) {
      continue;
    }
    if (block.laid_width != width) {
      block.height = LayOutBlock(first, block.count, width);
      block.laid_width = width;
    }
    block.widget->setGeometry(0, y, width, block.height);
    y += block.height;
    first += block.count;
  }
  return QSize(width, y);
}

int ListScreen::LayOutBlock(std::size_t first, std::size_t count, int width) {
  int y = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    const Entry& entry = entries_[i];
    const int radio_width = std::max(width - kRadioRightGap, 1);
    const int radio_height = entry.radio->WrappedHeight(radio_width);
    entry.radio->setGeometry(0, y, radio_width, radio_height);
    y += radio_height;
    if (entry.picture != nullptr) {
      entry.picture->setGeometry(0, y, request_.item_width, request_.item_height);
      y += request_.item_height;
    }
    const int line_height = OneLineHeight(*entry.reliability);
    entry.reliability->setGeometry(0, y, width, line_height);
    y += line_height;
    entry.separator->setGeometry(0, y + kSeparatorGap, width, 1);
    y += kAfterEntry;
  }
  return y;
}

std::optional<int> ListScreen::CheckedIndex() const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].radio->isChecked()) {
      return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

const StationRecord* ListScreen::CheckedStation() const {
  const std::optional<int> index = CheckedIndex();
  return index ? request_.stations->At(static_cast<std::uint32_t>(*index)) : nullptr;
}

void ListScreen::OnPrepareMenu(QMenu& menu) {
  const bool empty = entries_.empty();
  for (const int id : {kViewAndAddResult, kView, kDelete}) {
    Enable(menu, id, !empty);
  }
  Enable(menu, kPreviousResults, page_ >= 2);
  Enable(menu, kNextResults, request_.stations->Count() >= kFullPage);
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

void ListScreen::AddToFavorites(const StationRecord& station) {
  AppSettings& favorites = station_context_.services.settings();
  if (!favorites.Add(station.fields()) && station.url() && favorites.FindByUrl(*station.url())) {
    Show(AlreadyInFavoritesBox());
  }
}

void ListScreen::View() {
  if (const StationRecord* station = CheckedStation()) {
    StationPropertiesScreen properties(station_context_.screen, *this, *station);
    properties.exec();
  }
}

void ListScreen::Delete() {
  if (Show(DeleteStationQuestion()) != BoxAnswer::kYes) {
    return;
  }
  const std::optional<int> index = CheckedIndex();
  if (!index) {
    return;
  }
  station_context_.player.Stop();
  // Only the deleted station's controls go; re-creating thousands of them would freeze the
  // window.
  RemoveEntry(static_cast<std::size_t>(*index));
  request_.stations->Remove(static_cast<std::uint32_t>(*index));
  CheckFirst();
  LayOut();
}

void ListScreen::TurnPage(int step) {
  page_ += step;
  DestroyEntries();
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
