#pragma once

#include <optional>

#include "app/services/app_services.h"
#include "directory/genre_list.h"
#include "directory/news_list.h"
#include "directory/refresh_worker.h"
#include "model/station_list.h"
#include "platform/message_box.h"
#include "platform/message_target.h"

namespace kestrune {

// What the directory told the program during the run: the refresh worker's results applied to
// the favorites, the genres and news it brings, and the hot picks once fetched.
//
// UI thread only. The refresh worker posts to `target` (the main window's), which outlives this
// object; `services` does too.
class DirectoryLists {
 public:
  DirectoryLists(AppServices& services, MessageTarget& target);

  // The refresh at start-up, with the first-start picks when the program has never run before.
  void StartFirstRefresh();
  // Looks up what was added since; queued behind a run that is still under way.
  void Refresh();

  // What a message of the refresh worker changed.
  struct Update {
    bool run_done = false;              // the search commands may be enabled again
    std::optional<MessageBoxSpec> box;  // the directory's failure, to be told
  };
  // UM_REFRESH_DONE and UM_REFRESH_ANSWERED; none for every other message.
  std::optional<Update> OnMessage(Message& message);
  // After a run is done and its box was answered: a station added while it was under way is
  // looked up by the run queued behind it.
  void StartQueued();

  // The end of the run: nothing of the lists is kept, the directory's requests are cancelled,
  // and whatever the refresh found out so far is put in the favorites before they are saved.
  void ShutDown();

  bool Refreshing() const { return refresh_.IsRunning(); }
  const RefreshWorker& refresh_worker() const { return refresh_; }
  const std::optional<GenreList>& genres() const { return genres_; }
  const std::optional<NewsList>& news() const { return news_; }
  // Held for the whole run; the hot picks command fills it when it is empty.
  StationList& hot_picks() { return hot_picks_; }

 private:
  Update OnRefreshDone(Message& message);

  AppServices& services_;
  std::optional<GenreList> genres_;  // the directory's genres, once loaded
  std::optional<NewsList> news_;     // the directory's news, once loaded
  StationList hot_picks_;
  bool shut_down_ = false;
  RefreshWorker refresh_;
};

}  // namespace kestrune
