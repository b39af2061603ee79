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

// What the rest of the program asks of a station directory, whichever kind it is: the service
// with identities and PHP scripts, or the open community directory. Nothing above this folder
// knows which kind it talks to.
//
// Every request runs on the calling thread, never the UI thread, and is bounded and cancelled
// through `via`: the shared client, or one scoped to a screen (DirectoryClient(parent, ...)),
// whose Cancel() ends just that screen's request within about a second. Implementations are safe
// to call from any number of threads at once; the directory must outlive every request.
class StationDirectory {
 public:
  virtual ~StationDirectory() = default;

  // The identity the requests of one errand carry, asked for when none is held; empty for a
  // directory that issues none. A failed refresh names it in its error box.
  virtual std::string Identity(const DirectoryClient& via) = 0;

  // The directory's details of `station`. A value of none: the directory answered but does not
  // know the station, which is left as it is.
  virtual DirectoryResult<std::optional<StationUpdate>> LookUp(const DirectoryClient& via,
                                                               const StationKey& station,
                                                               std::string_view identity) = 0;

  virtual DirectoryResult<GenreList> Genres(const DirectoryClient& via,
                                            std::string_view identity) = 0;
  virtual DirectoryResult<NewsList> News(const DirectoryClient& via, std::string_view identity) = 0;

  // Adds the stations of the requested page (pages of 20) to `results`, which the caller
  // emptied; left as it was on failure.
  virtual DirectoryResult<PageListing> Search(const DirectoryClient& via, const SearchQuery& query,
                                              std::string_view identity, StationList& results) = 0;

  // The picks offered on the hot-picks screen, added to `results`; `limit` at most. A directory
  // without picks fails.
  virtual DirectoryResult<PageListing> HotPicks(const DirectoryClient& via,
                                                std::string_view identity, int limit,
                                                StationList& results) = 0;

  // A station the user added by its address, and a station that starts playing. Answers are not
  // read and failures stay silent.
  virtual void Report(const DirectoryClient& via, std::string_view address,
                      std::string_view identity) = 0;
  virtual void Rate(const DirectoryClient& via, const StationKey& station,
                    std::string_view identity) = 0;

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
};

}  // namespace kestrune
