/*
 * Carries out the File menu's commands by id: Run picks a case, opens that case's modal screen
 * over the given widget and emits ScreenClosed when it is done. The context helpers bundle the
 * references taken at construction, so the screens work on the same services, player and lists.
 * Progress and failure texts leave through MessageLine. Hot Picks can take two passes: an empty
 * list starts a request off the UI thread, and its answer calls the same method again to open the
 * screen or report the failure.
 */
#include "app/screen_commands.h"

#include <utility>

#include "app/screens/about_screen.h"
#include "app/screens/add_station_screen.h"
#include "app/screens/list_screen.h"
#include "app/screens/news_screen.h"
#include "app/screens/podcast_list_screen.h"
#include "app/screens/search_screen.h"
#include "app/screens/station_screen_ids.h"
#include "app/window/main_menu.h"
#include "app/window/window_ids.h"
#include "directory/directory_calls.h"
#include "kestrune/build_config.h"

namespace kestrune {
namespace {

constexpr int kHotPicksCount = 20;

}  // namespace

// The identity call captures the services reference rather than this object, so it needs nothing
// from the object while it runs on the request's own thread. answers_ is declared before
// hot_picks_request_, so the receiver exists when the request is built and is destroyed after it.
ScreenCommands::ScreenCommands(AppServices& services, Prompter& prompter,
                               const DrawingResources& resources, PlayerController& player,
                               DirectoryLists& lists)
    : services_(services),
      prompter_(prompter),
      resources_(resources),
      player_(player),
      lists_(lists),
      identity_request_([&services] { return services.directory().AboutLine(services.client()); }),
      hot_picks_request_(services, answers_) {}

ScreenCommands::~ScreenCommands() = default;

void ScreenCommands::Run(int id, QWidget& over) {
  switch (id) {
    case command::kStartPlayer:
      // As the play button's double-click: once the menu has gone.
      QMetaObject::invokeMethod(
          &player_,
          [this] {
            player_.PlayOrStop();
            Q_EMIT ScreenClosed();
          },
          Qt::QueuedConnection);
      break;
    case command::kFavorites:
      OpenFavorites(over);
      break;
    case command::kHotPicks:
      OpenHotPicks(over);
      break;
    case command::kSearchShoutcast:
    case command::kSearchOther:
      // Both search ids share one screen and differ only in this flag: kSearchShoutcast passes
      // true, kSearchOther false.
      OpenSearch(over, id == command::kSearchShoutcast);
      break;
    case command::kPodcast: {
      PodcastListScreen screen(MakeScreenContext(over), over, services_.settings(),
                               services_.feed_reads());
      screen.exec();
      Q_EMIT ScreenClosed();
      break;
    }
    case command::kAddStation:
      AddStation(over);
      break;
    case command::kLastNews:
      ShowNews(over);
      break;
    case command::kShare: {
      ShareScreen screen(MakeScreenContext(over), over, build_config::kWebAddress, url_opener_);
      screen.exec();
      Q_EMIT ScreenClosed();
      break;
    }
    case command::kAbout: {
      AboutScreen screen(MakeScreenContext(over), over, services_.directory(), identity_request_);
      screen.exec();
      Q_EMIT ScreenClosed();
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

ScreenContext ScreenCommands::MakeScreenContext(QWidget& over) {
  return ScreenContext{over, services_.platform_kind(), prompter_, resources_.screen()};
}

StationScreenContext ScreenCommands::StationScreens(QWidget& over) {
  return StationScreenContext{MakeScreenContext(over), services_, player_, resources_.list_bitmap(),
                              lists_.genres()};
}

// The inner block destroys the screen before the lists are refreshed and ScreenClosed goes out, so
// listeners never meet a half-closed dialog. The refresh happens whether or not a station was
// added.
void ScreenCommands::AddStation(QWidget& over) {
  {
    AddStationScreen screen(MakeScreenContext(over), over, services_.favorites(),
                            services_.notifier());
    screen.exec();
  }
  // Queued behind the start-up run when that is still going; the search items stay greyed.
  lists_.Refresh();
  Q_EMIT ScreenClosed();
}

void ScreenCommands::ShowNews(QWidget& over) {
  SetMessageLine(text::kGettingNews);
  // update() only schedules painting, which happens once the screen's event loop runs; the line is
  // cleared again after the screen closes.
  over.update();
  {
    const std::optional<NewsList>& news = lists_.news();
    // The screen gets a pointer to the list held by lists_, not a copy, or null when no news is
    // held.
    NewsScreen screen(MakeScreenContext(over), over, services_.settings(), news ? &*news : nullptr,
                      services_.directory().PublishesNews());
    screen.exec();
  }
  SetMessageLine({});
  Q_EMIT ScreenClosed();
}

void ScreenCommands::OpenFavorites(QWidget& over) {
  // repaint() draws at once, so the traces of the menu are gone before the screen is built.
  over.repaint();
  ListScreenRequest request;
  request.kind = ListKind::kFavorites;
  request.item_bitmap = &resources_.list_bitmap();
  request.initial_selection = player_.Selected();
  {
    ListScreen screen(StationScreens(over), over, std::move(request));
    screen.exec();
  }
  Q_EMIT ScreenClosed();
}

void ScreenCommands::OpenHotPicks(QWidget& over) {
  StationList& picks = lists_.hot_picks();
  // The flag keeps an empty answer from starting another request. First pass: 0 picks and not
  // asked, so a request starts and the method returns. Second pass, from the answer: still 0 picks
  // but asked, so it falls through, resets the flag and shows the failure text; the next command
  // may then ask again.
  if (picks.Count() == 0 && !hot_picks_request_.Running() && !hot_picks_asked_) {
    // Asked for once, off this thread; the screen opens when they come.
    hot_picks_asked_ = true;
    // A QPointer turns null when its widget is destroyed, so an answer that comes too late still
    // fills the list but opens nothing.
    hot_picks_over_ = &over;
    SetMessageLine(station_screen::kSearching);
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
          if (hot_picks_over_ != nullptr) {
            OpenHotPicks(*hot_picks_over_);
          }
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
      ListScreen screen(StationScreens(over), over, std::move(request));
      screen.exec();
    }
    SetMessageLine({});
  } else {
    SetMessageLine("Failed to get Hot Picks!");
  }
  over.repaint();
  Q_EMIT ScreenClosed();
}

void ScreenCommands::OpenSearch(QWidget& over, bool shoutcast) {
  over.repaint();
  {
    SearchScreen screen(StationScreens(over), over, shoutcast);
    screen.exec();
  }
  SetMessageLine({});
  Q_EMIT ScreenClosed();
}

}  // namespace kestrune
