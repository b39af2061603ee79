/*
 * Starts one feed read when built and shows a fixed message while it is open. The constructor
 * places the message, subscribes to the service's signal and then starts the read, whose ticket
 * picks its own completion out of any others.
 */
#include "app/screens/feed_reading_screen.h"

#include <algorithm>

#include "app/kit/screen_ids.h"
#include "app/screens/podcast_ids.h"

namespace kestrune {
namespace {

using namespace podcast_screen;

constexpr MenuEntry kMenu[] = {
    {command::kBack, text::kBack},
};

}  // namespace

FeedReadingScreen::FeedReadingScreen(const ScreenContext& context, QWidget& owner,
                                     FeedReadService& reads, std::size_t feed_index)
    : ScreenDialog(context, owner, kReadingTitle, kMenu) {
  message_ = new QLabel(QString::fromUtf8(kReadingMessage), this);
  SetControlId(*message_, kReadingText);
  message_->setAccessibleName(message_->text());
  LayOut();
  // `this` as the context ends the connection with the screen. Ticket 0 is refused because ticket_
  // is also 0 when no read started.
  connect(&reads, &FeedReadService::ReadDone, this, [this](quint64 ticket) {
    if (ticket != 0 && ticket == ticket_) {
      read_done_ = true;
    }
  });
  ticket_ = reads.Start(feed_index);
}

void FeedReadingScreen::LayOut() {
  const QRect place = FromDialogUnits(7, 7, 79, 8);
  // Dialog units of another font may cut the text short; it keeps at least its own size.
  const QSize text = message_->sizeHint();
  message_->setGeometry(place.x(), place.y(), std::max(place.width(), text.width()),
                        std::max(place.height(), text.height()));
}

}  // namespace kestrune
