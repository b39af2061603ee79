/*
 * Turns each report or rating into one background errand: calls without an address end at once,
 * and Start() hands copies of the texts to a tracked thread that sends them through a
 * DirectoryCalls of its own.
 */
#include "directory/station_notifier.h"

#include "directory/directory_calls.h"
#include "directory/service_directory.h"

namespace kestrune {

// own_directory_ is declared ahead of directory_, so the pointer is already set when it is
// dereferenced here.
StationNotifier::StationNotifier(const DirectoryClient& client, IdentityStore& identity)
    : own_directory_(std::make_unique<ServiceDirectory>(identity)),
      directory_(*own_directory_),
      client_(client) {}

StationNotifier::StationNotifier(StationDirectory& directory, const DirectoryClient& client)
    : directory_(directory), client_(client) {}

void StationNotifier::Report(const OptionalText& address) {
  if (address) {
    Start(Kind::kReport, *address);
  }
}

void StationNotifier::Rate(const OptionalText& url, const OptionalText& uuid) {
  if (url) {
    Start(Kind::kRating, *url, uuid.value_or(std::string()));
  }
}

void StationNotifier::Start(Kind kind, std::string address, std::string uuid) {
  // No thread: the notice is dropped, as a failed send would be.
  static_cast<void>(
      threads_.Start([this, kind, address = std::move(address), uuid = std::move(uuid)] {
        DirectoryCalls calls(directory_, client_);
        if (kind == Kind::kReport) {
          calls.Report(address);
        } else {
          // StationKey holds views into the strings the closure owns, which outlive this call.
          calls.Rate(StationKey{address, uuid});
        }
      }));
}

}  // namespace kestrune
