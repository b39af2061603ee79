#pragma once

#include <QLabel>
#include <QScrollArea>

#include <string>

#include "app/kit/screen_dialog.h"
#include "directory/news_list.h"
#include "model/app_settings.h"

namespace kestrune {

namespace news_screen {
inline constexpr int kDialog = 123;
inline constexpr int kNewsText = 1032;

inline constexpr const char* kTitle = "News";
inline constexpr const char* kGettingNews = "Getting Last News...";
inline constexpr const char* kNoNews = "No news available.";
}  // namespace news_screen

// The news as one text: each item numbered from 1, ". ", the item and "\r\n\r\n".
std::string ComposeNews(const NewsList& news);

// The news screen (dialog 123): the news the refresh worker loaded this run, composed and kept
// as the last news in the settings; without any, the last news of an earlier run, else
// "No news available.". The text fills the client area and scrolls with the keys.
//
// With a directory that publishes no news (`published` false) it says "No news available." and
// leaves the last news kept in the settings as they are.
//
// UI thread only; `settings` must outlive the screen. `news` may be null (none loaded).
class NewsScreen final : public ScreenDialog {
 public:
  NewsScreen(const ScreenContext& context, QWidget& owner, AppSettings& settings,
             const NewsList* news, bool published = true);

  QLabel& news_text() const { return *text_; }
  QScrollArea& scroll_area() const { return *scroll_; }

 protected:
  void OnCommand(int) override {}
  void LayOut() override;

 private:
  QScrollArea* scroll_ = nullptr;  // owned by this
  QLabel* text_ = nullptr;         // owned by the scroll area
};

}  // namespace kestrune
