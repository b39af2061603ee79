#include "app/screens/podcast_list_screen.h"

#include <algorithm>

#include "app/kit/screen_ids.h"
#include "app/screens/add_feed_screen.h"
#include "app/screens/feed_reading_screen.h"
#include "app/screens/podcast_ids.h"
#include "podcast/feed_list.h"

namespace kestrune {
namespace {

using namespace podcast_screen;

constexpr MenuEntry kMenu[] = {
    {kRead, kReadItem},     {0, ""}, {kAdd, kAddItem},
    {kDelete, kDeleteItem}, {0, ""}, {command::kBack, text::kBack},
};

}  // namespace

PodcastListScreen::PodcastListScreen(const ScreenContext& context, QWidget& owner,
                                     AppSettings& settings, FeedReadService& reads)
    : ScreenDialog(context, owner, kListTitle, kMenu), settings_(settings), reads_(reads) {
  empty_text_ = new QLabel(QString::fromUtf8(kEmptyListText), this);
  SetControlId(*empty_text_, kEmptyText);
  empty_text_->setWordWrap(true);
  empty_text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  empty_text_->setAccessibleName(empty_text_->text());
  list_ = new QListWidget(this);
  SetControlId(*list_, kFeedList);
  list_->setAccessibleName(QStringLiteral("Feeds"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSortingEnabled(false);
  list_->setUniformItemSizes(true);
  // A feed's address is often wider than a handheld's screen; like the list box it stands for,
  // the list does not scroll sideways, and a cut name ends in an ellipsis.
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setTextElideMode(Qt::ElideRight);
  // Enter (and a double click) on a feed reads it, as "Read" does; queued, so the key's own
  // handling is over before the reading screen runs.
  connect(
      list_, &QListWidget::activated, this, [this] { RunCommand(kRead); }, Qt::QueuedConnection);
  Refresh();
  list_->setFocus();
}

void PodcastListScreen::Refresh() {
  const QRect client = ClientRect();
  if (settings_.Feeds().empty()) {
    list_->clear();  // nothing is left to select, so Read and Delete grey out
    list_->hide();
    empty_text_->show();
  } else {
    empty_text_->hide();
    list_->show();
    list_->setGeometry(0, 0, client.width(), client.height());
    FillList();
  }
  const QRect text_place = FromDialogUnits(7, 7, 125, 17);
  empty_text_->setGeometry(text_place);
  StretchToClientWidth(*empty_text_);
  // The text wraps on a narrow screen; it keeps its height unless it needs more.
  empty_text_->resize(
      empty_text_->width(),
      std::max(text_place.height(), empty_text_->heightForWidth(empty_text_->width())));
  StretchToClientWidth(*list_);
}

void PodcastListScreen::FillList() {
  const int remembered = list_->currentRow();
  list_->clear();
  for (const FeedRecord& feed : settings_.Feeds()) {
    auto* item = new QListWidgetItem(QString::fromStdString(feed.name));  // owned by the list
    list_->addItem(item);
  }
  const int count = list_->count();
  list_->setCurrentRow(remembered >= 0 && remembered < count ? remembered : 0);
}

void PodcastListScreen::OnPrepareMenu(QMenu& menu) {
  const bool selected = list_->currentRow() >= 0;
  for (const int id : {kRead, kDelete}) {
    if (QAction* action = FindCommand(menu, id)) {
      action->setEnabled(selected);
    }
  }
}

void PodcastListScreen::OnCommand(int id) {
  switch (id) {
    case kRead:
      Read();
      break;
    case kAdd:
      Add();
      break;
    case kDelete:
      Delete();
      break;
    default:
      break;
  }
}

void PodcastListScreen::Read() {
  const int row = list_->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= settings_.Feeds().size()) {
    return;
  }
  FeedReadingScreen reading(context(), *this, reads_, static_cast<std::size_t>(row));
  reading.exec();
  Refresh();
}

void PodcastListScreen::Add() {
  AddFeedScreen add(context(), *this, settings_);
  add.exec();
  Refresh();
}

void PodcastListScreen::Delete() {
  const int row = list_->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= settings_.Feeds().size()) {
    return;
  }
  const std::size_t index = static_cast<std::size_t>(row);
  if (Show(DeleteQuestion(settings_.Feeds()[index].name)) == BoxAnswer::kYes) {
    RemoveFeed(settings_.Feeds(), index);
    Refresh();
  }
}

}  // namespace kestrune
