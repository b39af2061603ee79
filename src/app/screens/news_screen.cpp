/*
 * Shows the news as scrollable text. The constructor does the work: loaded items are composed and
 * stored in the settings first, and the text to show is then read back from there, so news of this
 * run and of an earlier one take the same path. A fixed sentence stands in when there is nothing
 * to show.
 */
#include "app/screens/news_screen.h"

#include <QScrollBar>

#include "app/kit/screen_ids.h"

namespace kestrune {
namespace {

using namespace news_screen;

constexpr MenuEntry kMenu[] = {
    {command::kBack, text::kBack},
};

constexpr int kMargin = 4;

}  // namespace

std::string ComposeNews(const NewsList& news) {
  std::string text;
  for (std::int32_t i = 0; i < news.Count(); ++i) {
    // Items A and B give "1. A\r\n\r\n2. B\r\n\r\n"; an empty list gives an empty string.
    text += std::to_string(i + 1) + ". " + news.Item(i) + "\r\n\r\n";
  }
  return text;
}

NewsScreen::NewsScreen(const ScreenContext& context, QWidget& owner, AppSettings& settings,
                       const NewsList* news, bool published)
    : ScreenDialog(context, owner, kTitle, kMenu) {
  scroll_ = new QScrollArea(this);
  scroll_->setAccessibleName(QString::fromUtf8(kTitle));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::StrongFocus);  // the arrows and page keys scroll the news
  text_ = new QLabel(QString::fromUtf8(kGettingNews));
  SetControlId(*text_, kNewsText);
  // Otherwise the label could take news that looks like markup for rich text.
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setMargin(kMargin);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  scroll_->setWidget(text_);  // the scroll area owns the text from here
  // The label follows the viewport's width and wraps to it, so it needs no horizontal bar.
  scroll_->setWidgetResizable(true);

  // An empty list counts as none, so it does not overwrite the news already kept.
  if (news != nullptr && news->Count() > 0) {
    settings.SetLastNews(ComposeNews(*news));
  }
  const OptionalText& last = settings.LastNews();
  QString shown = published && last && !last->empty() ? QString::fromStdString(*last)
                                                      : QString::fromUtf8(kNoNews);
  // The stored text keeps its "\r\n" pairs; a label would draw the carriage returns.
  shown.remove(QLatin1Char('\r'));
  text_->setText(shown);
  LayOut();
  scroll_->setFocus();
}

void NewsScreen::LayOut() {
  scroll_->setGeometry(ClientRect());
}

}  // namespace kestrune
