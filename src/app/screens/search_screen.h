#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <vector>

#include "app/kit/scroll_pane.h"
#include "app/screens/station_screen_context.h"

namespace kestrune {

// "Search for stations" (dialog 121): the words to search for and a genre ("All genres" or one
// of the genres the refresh worker loaded), for SHOUTcast stations or for other stations.
// "Search!" shows the first page of results in a list screen over this one; when that returns,
// this screen closes too. UI thread only; the context outlives the screen.
class SearchScreen final : public ScreenDialog {
  Q_OBJECT

 public:
  SearchScreen(const StationScreenContext& context, QWidget& owner, bool shoutcast);

  bool shoutcast() const { return shoutcast_; }
  QLineEdit& search_field() const { return *search_field_; }
  QLabel& powered_by() const { return *powered_by_; }
  const std::vector<QRadioButton*>& genre_buttons() const { return genre_buttons_; }
  ScrollPane& pane() const { return *pane_; }

 protected:
  void OnCommand(int id) override;
  void LayOut() override;

 private:
  QSize LayOutContent(int width);
  void Search();

  const StationScreenContext station_context_;
  const bool shoutcast_;
  ScrollPane* pane_ = nullptr;    // owned by this
  QLabel* powered_by_ = nullptr;  // the rest owned by the pane's content
  QLabel* search_label_ = nullptr;
  QLineEdit* search_field_ = nullptr;
  std::vector<QRadioButton*> genre_buttons_;  // "All genres" first
};

}  // namespace kestrune
