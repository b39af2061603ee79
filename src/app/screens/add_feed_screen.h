#pragma once

#include <QLabel>
#include <QLineEdit>

#include "app/kit/screen_dialog.h"
#include "model/app_settings.h"

namespace kestrune {

// The add-feed screen (dialog 137): one field for a feed's address; "Add" checks it and appends
// the feed, named after its address, to the end of the list.
//
// UI thread only; `settings` must outlive the screen.
class AddFeedScreen final : public ScreenDialog {
 public:
  AddFeedScreen(const ScreenContext& context, QWidget& owner, AppSettings& settings);

  QLineEdit& address_field() const { return *address_; }

 protected:
  void OnCommand(int id) override;
  void LayOut() override;

 private:
  void Add();

  AppSettings& settings_;
  QLabel* help_ = nullptr;           // owned by this
  QLabel* address_label_ = nullptr;  // owned by this
  QLineEdit* address_ = nullptr;     // owned by this
};

}  // namespace kestrune
