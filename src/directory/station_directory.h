#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "directory/directory_client.h"
#include "directory/directory_error.h"
#include "directory/directory_requests.h"
#include "directory/directory_result.h"
#include "directory/genre_list.h"
#include "directory/news_list.h"
#include "directory/station_update.h"
#include "model/station_list.h"

namespace kestrune {

// How a directory finds one station: the record's address and, for a station that came from the
// community directory, that directory's own id of it (empty for every other).
struct StationKey {
  std::string_view url;
  std::string_view uuid;
};

class DirectoryCalls;

// What the rest of the program asks of a station directory, whichever kind it is: the service
// with identities and PHP scripts, or the open community directory. Nothing above this folder
// knows which kind it talks to.
//
// Its requests are made through DirectoryCalls (directory_calls.h), which binds one errand's
// client and identity. Every request runs on the calling thread, never the UI thread, and is
// bounded and cancelled through that client: the shared one, or one scoped to a screen
// (DirectoryClient(parent, ...)), whose Cancel() ends just that screen's request within about a
// second. Implementations are safe to call from any number of threads at once; the directory
// must outlive every request.
class StationDirectory {
 public:
  virtual ~StationDirectory() = default;

  // The About screen's line where the directory tells who this copy is to it: "KSID=" and the
  // identity for the service, "Station directory: " and the server's name for the community
  // directory ("none reachable" when no server answers). May ask the directory. Held...(): the
  // line as far as it is known without asking, else none. ...Placeholder(): what the line says
  // until the answer comes ("KSID=", "Station directory:").
  virtual std::string AboutLine(const DirectoryClient& via) = 0;
  virtual std::optional<std::string> HeldAboutLine() const = 0;
  virtual std::string AboutLinePlaceholder() const = 0;

  // Whether it publishes news at all (else the news screen says there is none).
  virtual bool PublishesNews() const = 0;

  // How many of its most-voted stations (HotPicks) a first start without settings takes as its
  // favorites in place of the built-in ones; 0 keeps the built-in ones.
  virtual int FirstStartFavorites() const = 0;

  // Whether results may be SHOUTcast stations, for which the search screen credits SHOUTcast.
  virtual bool ListsShoutcast() const = 0;

  // The box for a failed start-up refresh, or none where a failure is not worth one: an offline
  // start with the community directory, whose absence the search screens show anyway.
  virtual std::optional<DirectoryErrorBox> RefreshErrorBox(int error,
                                                           const std::string& identity) const = 0;

 private:
  friend class DirectoryCalls;

  // The identity the requests of one errand carry, asked for when none is held. DirectoryCalls
  // asks for it at most once per errand, and only for a request below that wants it
  // (calls.Identity()); a directory whose requests carry none is never asked.
  virtual std::string Identity(const DirectoryClient&) { return {}; }

  // The requests, as DirectoryCalls describes them, through calls.via().
  virtual DirectoryResult<std::optional<StationUpdate>> LookUp(DirectoryCalls& calls,
                                                               const StationKey& station) = 0;
  virtual DirectoryResult<GenreList> Genres(DirectoryCalls& calls) = 0;
  virtual DirectoryResult<NewsList> News(DirectoryCalls& calls) = 0;
  virtual DirectoryResult<PageListing> Search(DirectoryCalls& calls, const SearchQuery& query,
                                              StationList& results) = 0;
  virtual DirectoryResult<PageListing> HotPicks(DirectoryCalls& calls, int limit,
                                                StationList& results) = 0;
  virtual void Report(DirectoryCalls& calls, std::string_view address) = 0;
  virtual void Rate(DirectoryCalls& calls, const StationKey& station) = 0;
};

}  // namespace kestrune
