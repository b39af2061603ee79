#include "app/screens/search_screen.h"

#include <algorithm>

#include "app/kit/screen_ids.h"
#include "app/screens/list_screen.h"
#include "app/screens/station_screen_ids.h"
#include "platform/text_convert.h"

namespace kestrune {
namespace {

using namespace station_screen;

constexpr MenuEntry kMenu[] = {
    {kSearch, kSearchItem},
    {0, ""},
    {command::kBack, text::kBack},
};

constexpr int kLeft = 5;
constexpr int kTopGap = 3;      // above the "Powered by" text
constexpr int kLabelGap = 5;    // between "Search for:" and the field
constexpr int kBelowField = 2;  // between the field and the first genre
constexpr int kGenreWidth = 480;
constexpr int kGenreExtraHeight = 5;  // a genre button is its text's height and this
constexpr int kMaxSearchText = 2048;
constexpr int kMaxGenreText = 128;

constexpr char kGenreProperty[] = "genre";

// A genre is shown as the directory names it: an "&" in it ("R&B") is a character, never the
// mark of a keyboard accelerator.
QRadioButton* MakeGenreButton(const QString& genre, int id, QWidget* parent) {
  QString shown = genre;
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  auto* button = new QRadioButton(shown, parent);  // owned by parent
  ScreenDialog::SetControlId(*button, id);
  button->setProperty(kGenreProperty, genre);
  button->setAccessibleName(genre);
  return button;
}

}  // namespace

SearchScreen::SearchScreen(const StationScreenContext& context, QWidget& owner, bool shoutcast)
    : ScreenDialog(context.screen, owner, kSearchTitle, kMenu),
      station_context_(context),
      shoutcast_(shoutcast) {
  pane_ = new ScrollPane(this);
  pane_->setAccessibleName(windowTitle());
  QWidget* content = &pane_->content();
  powered_by_ = new QLabel(QString::fromUtf8(kPoweredByText), content);
  SetControlId(*powered_by_, kPoweredBy);
  powered_by_->setAccessibleName(powered_by_->text());
  // Community stations are no SHOUTcast ones: no credit for it.
  powered_by_->setVisible(shoutcast_ && context.services.directory().ListsShoutcast());
  search_label_ = new QLabel(QString::fromUtf8(kSearchForLabel), content);
  search_label_->setAccessibleName(search_label_->text());
  search_field_ = new QLineEdit(content);
  SetControlId(*search_field_, kSearchField);
  search_field_->setMaxLength(kMaxSearchText);
  search_field_->setAccessibleName(QStringLiteral("Search for"));
  search_label_->setBuddy(search_field_);
  // Enter in the field searches, as the menu's first command does.
  connect(search_field_, &QLineEdit::returnPressed, this, [this] { RunCommand(kSearch); });

  genre_buttons_.push_back(MakeGenreButton(QString::fromUtf8(kAllGenres), kFirstRadio, content));
  if (context.genres) {
    GenreList genres = *context.genres;  // a copy: reading moves the list's cursor
    genres.ResetCursor();
    while (const std::optional<std::string> genre = genres.Next()) {
      genre_buttons_.push_back(
          MakeGenreButton(QString::fromStdString(*genre),
                          kFirstRadio + static_cast<int>(genre_buttons_.size()), content));
    }
    genre_buttons_.front()->setChecked(true);
  }
  LayOut();
  search_field_->setFocus();
}

void SearchScreen::LayOut() {
  pane_->Relayout(
      ClientRect(), [this](int width) { return LayOutContent(width); }, ScrollKeep::kRelative);
}

QSize SearchScreen::LayOutContent(int width) {
  const int powered_height = powered_by_->sizeHint().height();
  powered_by_->setGeometry(kLeft, kTopGap, std::max(width - kLeft, 0), powered_height);
  const int row_top = kTopGap + powered_height;
  const int field_height = search_field_->sizeHint().height();
  const int label_width = search_label_->sizeHint().width();
  search_label_->setGeometry(kLeft, row_top, label_width, field_height);
  const int field_left = kLeft + label_width + kLabelGap;
  // Stretched to the right edge, less the gap every screen's stretched fields keep.
  search_field_->setGeometry(field_left, row_top, std::max(width - field_left - kRightGap, 0),
                             field_height);
  int y = search_field_->geometry().bottom() + 1 + kBelowField;
  // 480 pixels wide, but never past the screen's edge: what lay beyond was cut off anyway, and
  // a narrow screen gets no sideways scrolling for it.
  const int genre_width = std::clamp(width - kLeft, 1, kGenreWidth);
  for (QRadioButton* button : genre_buttons_) {
    const int height = button->fontMetrics().height() + kGenreExtraHeight;
    button->setGeometry(kLeft, y, genre_width, height);
    y += height;
  }
  return QSize(width, y);  // down to the last genre's bottom, so none is cut
}

void SearchScreen::OnCommand(int id) {
  if (id == kSearch) {
    Search();
  }
}

void SearchScreen::Search() {
  const std::string text(TrimBlanks(search_field_->text().left(kMaxSearchText).toStdString()));
  std::string genre;
  if (station_context_.genres) {
    for (const QRadioButton* button : genre_buttons_) {
      if (button->isChecked()) {
        genre = TrimBlanks(
            button->property(kGenreProperty).toString().left(kMaxGenreText).toStdString());
        break;
      }
    }
  }
  StationList results;
  ListScreenRequest request;
  request.kind = shoutcast_ ? ListKind::kShoutcastResults : ListKind::kOtherResults;
  request.item_bitmap = &station_context_.item_bitmap;
  request.initial_selection = -1;
  request.search_text = text;
  request.genre = genre;
  request.stations = &results;
  {
    ListScreen list(station_context_, *this, std::move(request));
    list.exec();
  }
  Back();  // the user comes back to the main window
}

}  // namespace kestrune
