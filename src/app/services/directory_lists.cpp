/*
 * Carries what the refresh worker finds into the favorites, the settings and the genre and news
 * lists. Runs are started from the settings; partial answers are applied as their messages come,
 * and the done message ends the run, applies the rest and returns what the window should show.
 * Once ShutDown has set its flag, late messages no longer change the favorites.
 */
#include "app/services/directory_lists.h"

#include <utility>

#include "directory/directory_error.h"

namespace kestrune {

DirectoryLists::DirectoryLists(AppServices& services, MessageTarget& target)
    : services_(services), refresh_(services.directory(), services.client(), target) {}

void DirectoryLists::StartFirstRefresh() {
  refresh_.TakeFirstPicks(services_.first_start_picks());
  refresh_.Start(services_.settings());
}

void DirectoryLists::Refresh() {
  refresh_.Start(services_.settings());
}

std::optional<DirectoryLists::Update> DirectoryLists::OnMessage(Message& message) {
  if (message.id == UM_REFRESH_DONE) {
    return OnRefreshDone(message);
  }
  if (message.id == UM_REFRESH_ANSWERED) {
    // Kept in the favorites as they come; the list shows them when the run is done.
    if (!shut_down_) {
      services_.favorites().ApplyRefreshes(refresh_.TakeAnswered());
    }
    return Update{};
  }
  return std::nullopt;
}

DirectoryLists::Update DirectoryLists::OnRefreshDone(Message& message) {
  refresh_.Finish();  // the search commands are enabled again
  Update update;
  if (shut_down_) {
    return update;  // the settings are saved and the requests were cancelled: nothing to show
  }
  update.run_done = true;
  if (RefreshResult* result = message.PayloadAs<RefreshResult>()) {
    if (result->failure) {
      // The directory may have no box for a failure; either way, the results that did arrive are
      // still applied below.
      if (const std::optional<DirectoryErrorBox> box = services_.directory().RefreshErrorBox(
              result->failure->error, result->failure->identity)) {
        update.box = MessageBoxSpec{box->text, box->caption, BoxIcon::kError, BoxButtons::kOk};
      }
    }
    services_.favorites().ApplyRefreshes(result->stations);
    // Without picks the mark stays unset, so a later start can still ask for them.
    if (!result->first_favorites.empty()) {
      services_.settings().MarkFirstPicksTaken();  // not asked for again, whatever the user does
    }
    for (StationFields& fields : result->first_favorites) {
      services_.favorites().Add(std::move(fields));
    }
    // A run that brought no genres leaves those of an earlier run in place; the news likewise.
    if (result->genres) {
      genres_ = std::move(result->genres);
    }
    if (result->news) {
      news_ = std::move(result->news);
    }
    services_.identity().CopyTo(services_.settings());
  }
  return update;
}

void DirectoryLists::StartQueued() {
  if (!shut_down_) {
    refresh_.StartQueued(services_.settings());
  }
}

void DirectoryLists::ShutDown() {
  if (shut_down_) {
    return;
  }
  shut_down_ = true;
  genres_.reset();
  news_.reset();
  services_.CancelRequests();
  // Answers whose message is still queued are taken here, since OnMessage no longer applies them
  // after the flag is set.
  services_.favorites().ApplyRefreshes(refresh_.TakeAnswered());
}

}  // namespace kestrune
