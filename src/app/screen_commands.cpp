#include "app/screen_commands.h"

#include <utility>

#include "app/app_ids.h"
#include "app/screens/about_screen.h"
#include "app/screens/add_station_screen.h"
#include "app/screens/list_screen.h"
#include "app/screens/news_screen.h"
#include "app/screens/podcast_list_screen.h"
#include "app/screens/search_screen.h"
#include "app/screens/station_screen_ids.h"
#include "app/window/main_menu.h"
#include "directory/directory_calls.h"
#include "kestrune/build_config.h"

namespace kestrune {
namespace {

constexpr int kHotPicksCount = 20;

}  // namespace

ScreenCommands::ScreenCommands(CommandWindow& window, AppServices& services, Prompter& prompter,
                               const DrawingResources& resources, PlayerController& player,
                               DirectoryLists& lists)
    : window_(window),
      services_(services),
      prompter_(prompter),
      resources_(resources),
      player_(player),
      lists_(lists),
      identity_request_([&services] { return services.directory().AboutLine(services.client()); }),
      hot_picks_request_(services, answers_) {}

void ScreenCommands::Run(int id) {
  switch (id) {
    case command::kStartPlayer:
      // As the play button's double-click: once the menu has gone.
      QMetaObject::invokeMethod(
          &player_,
          [this] {
            player_.PlayOrStop();
            window_.FocusList();
          },
          Qt::QueuedConnection);
      break;
    case command::kFavorites:
      OpenFavorites();
      break;
    case command::kHotPicks:
      OpenHotPicks();
      break;
    case command::kSearchShoutcast:
    case command::kSearchOther:
      OpenSearch(id == command::kSearchShoutcast);
      break;
    case command::kPodcast: {
      PodcastListScreen screen(MakeScreenContext(), window_.widget(), services_.settings(),
                               services_.feed_reads());
      screen.exec();
      window_.FocusList();
      break;
    }
    case command::kAddStation:
      AddStation();
      break;
    case command::kLastNews:
      ShowNews();
      break;
    case command::kShare: {
      ShareScreen screen(MakeScreenContext(), window_.widget(), build_config::kWebAddress,
                         url_opener_);
      screen.exec();
      window_.FocusList();
      break;
    }
    case command::kAbout: {
      AboutScreen screen(MakeScreenContext(), window_.widget(), services_.directory(),
                         identity_request_);
      screen.exec();
      window_.FocusList();
      break;
    }
    default:
      break;  // "Close" is the window's own; no other command opens a screen
  }
}

void ScreenCommands::PrepareMenu(QMenu& menu) const {
  const StationDirectory& directory = services_.directory();
  PrepareFileMenu(menu, player_.Running(), lists_.Refreshing(),
                  MenuDirectory{directory.ListsShoutcast(), directory.PublishesNews()});
}

ScreenContext ScreenCommands::MakeScreenContext() {
  return ScreenContext{window_.widget(), services_.platform_kind(), prompter_, resources_.screen()};
}

StationScreenContext ScreenCommands::StationScreens() {
  return StationScreenContext{MakeScreenContext(), services_, player_, resources_.list_bitmap(),
                              lists_.genres()};
}

void ScreenCommands::AddStation() {
  {
    AddStationScreen screen(MakeScreenContext(), window_.widget(), services_.settings(),
                            services_.notifier());
    screen.exec();
  }
  window_.RefillFavorites();
  // Queued behind the start-up run when that is still going; the search items stay greyed.
  lists_.Refresh();
  window_.FocusList();
}

void ScreenCommands::ShowNews() {
  window_.SetMessageLine(text::kGettingNews);
  window_.widget().update();
  {
    const std::optional<NewsList>& news = lists_.news();
    NewsScreen screen(MakeScreenContext(), window_.widget(), services_.settings(),
                      news ? &*news : nullptr, services_.directory().PublishesNews());
    screen.exec();
  }
  window_.SetMessageLine({});
  window_.FocusList();
}

void ScreenCommands::OpenFavorites() {
  window_.widget().repaint();
  ListScreenRequest request;
  request.kind = ListKind::kFavorites;
  request.item_bitmap = &resources_.list_bitmap();
  request.initial_selection = player_.Selected();
  request.stations = &services_.settings();
  {
    ListScreen screen(StationScreens(), window_.widget(), std::move(request));
    screen.exec();
  }
  window_.FocusList();
  window_.RefillFavorites();
}

void ScreenCommands::OpenHotPicks() {
  StationList& picks = lists_.hot_picks();
  if (picks.Count() == 0 && !hot_picks_request_.Running() && !hot_picks_asked_) {
    // Asked for once, off this thread; the screen opens when they come.
    hot_picks_asked_ = true;
    window_.SetMessageLine(station_screen::kSearching);
    hot_picks_request_.Start<StationsAnswer>(
        [](StationDirectory& directory, const DirectoryClient& via) {
          return CollectStations([&](StationList& list) {
            return DirectoryCalls(directory, via).HotPicks(kHotPicksCount, list);
          });
        },
        [this](StationsAnswer answer) {
          for (StationFields& fields : answer.stations) {
            lists_.hot_picks().Add(std::move(fields));
          }
          OpenHotPicks();
        });
    return;
  }
  hot_picks_asked_ = false;
  if (picks.Count() > 0) {
    ListScreenRequest request;
    request.kind = ListKind::kHotPicks;
    request.item_bitmap = &resources_.list_bitmap();
    request.stations = &picks;
    {
      ListScreen screen(StationScreens(), window_.widget(), std::move(request));
      screen.exec();
    }
    window_.RefillFavorites();
    window_.SetMessageLine({});
  } else {
    window_.SetMessageLine("Failed to get Hot Picks!");
  }
  window_.widget().repaint();
  window_.FocusList();
}

void ScreenCommands::OpenSearch(bool shoutcast) {
  window_.widget().repaint();
  {
    SearchScreen screen(StationScreens(), window_.widget(), shoutcast);
    screen.exec();
  }
  window_.RefillFavorites();
  window_.SetMessageLine({});
  window_.FocusList();
}

}  // namespace kestrune
