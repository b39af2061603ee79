#pragma once

#include <QLabel>

#include <cstddef>
#include <cstdint>

#include "app/kit/screen_dialog.h"
#include "app/services/feed_read_service.h"

namespace kestrune {

// The feed reading screen (dialog 138): starts reading the feed at a position of the list and
// shows "Reading RSS feed ..." until the user goes back. Going back does not stop the read: the
// service renames the feed whenever the read ends.
//
// UI thread only; `reads` must outlive the screen.
class FeedReadingScreen final : public ScreenDialog {
 public:
  // `feed_index` must be a position of the feed list.
  FeedReadingScreen(const ScreenContext& context, QWidget& owner, FeedReadService& reads,
                    std::size_t feed_index);

  // The read this screen started (0 when none could start).
  std::uint64_t ticket() const { return ticket_; }
  // UM_FEED_READ_DONE of that read has arrived; nothing visible changes.
  bool read_done() const { return read_done_; }

 protected:
  void OnCommand(int) override {}
  void LayOut() override;

 private:
  QLabel* message_ = nullptr;  // owned by this
  std::uint64_t ticket_ = 0;
  bool read_done_ = false;
};

}  // namespace kestrune
