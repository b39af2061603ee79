#pragma once

#include <QLabel>
#include <QListWidget>

#include "app/kit/screen_dialog.h"
#include "app/services/feed_read_service.h"
#include "model/app_settings.h"

namespace kestrune {

// The podcast list (dialog 136): the feeds by name, or a text when there are none, and the menu
// Read, Add, Delete, Back. Read and Add open their screens over this one; the list is filled
// again at opening, after each of them, after a deletion and on every resize.
//
// UI thread only; `settings` and `reads` must outlive the screen.
class PodcastListScreen final : public ScreenDialog {
 public:
  PodcastListScreen(const ScreenContext& context, QWidget& owner, AppSettings& settings,
                    FeedReadService& reads);

  // Shows the list or the empty-list text, fills the list, stretches both.
  void Refresh();

  QListWidget& list() const { return *list_; }
  QLabel& empty_text() const { return *empty_text_; }

 protected:
  void OnCommand(int id) override;
  void OnPrepareMenu(QMenu& menu) override;
  void LayOut() override { Refresh(); }

 private:
  void FillList();
  void Read();
  void Add();
  void Delete();

  AppSettings& settings_;
  FeedReadService& reads_;
  QLabel* empty_text_ = nullptr;  // owned by this
  QListWidget* list_ = nullptr;   // owned by this
};

}  // namespace kestrune
