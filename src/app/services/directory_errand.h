#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/services/app_services.h"
#include "directory/directory_calls.h"
#include "model/station_record.h"

namespace kestrune {

// What a page of stations came back as: the request's status and the stations' fields.
struct StationsAnswer {
  DirectoryResult<PageListing> status;
  std::vector<StationFields> stations;
};

// Runs one directory request at a time for a window or screen, on a thread of the services'
// errands, so the UI thread never waits for the directory. The answer comes back on the UI
// thread to `done`; a later Start(), Cancel() or the end of this object cancels the request in
// flight (its own client, so nothing else is cancelled) and drops its answer, and none is
// joined here: Back and Close act at once, and the services join what is left when they go.
//
// UI thread only; `services` and `receiver` must outlive this object.
class DirectoryErrand {
 public:
  DirectoryErrand(AppServices& services, QObject& receiver)
      : services_(services), receiver_(receiver) {}
  ~DirectoryErrand() { Cancel(); }

  DirectoryErrand(const DirectoryErrand&) = delete;
  DirectoryErrand& operator=(const DirectoryErrand&) = delete;

  // `work` runs on the worker with the directory and the request's own client; its result is
  // handed to `done` on the UI thread unless it was dropped. False when no thread could be made.
  template <typename T>
  bool Start(std::function<T(StationDirectory&, const DirectoryClient&)> work,
             std::function<void(T)> done) {
    Cancel();
    auto shared = std::make_shared<Shared>(services_.client(), &receiver_);
    current_ = shared;
    StationDirectory& directory = services_.directory();
    const bool started = services_.errands().Start(
        [shared, &directory, work = std::move(work), done = std::move(done)] {
          auto result = std::make_shared<T>(work(directory, shared->via));
          std::lock_guard lock(shared->mutex);
          if (shared->receiver == nullptr) {
            return;  // dropped: the screen has gone or asked for something else
          }
          QMetaObject::invokeMethod(
              shared->receiver,
              [shared, done, result] {
                {
                  std::lock_guard answer_lock(shared->mutex);
                  if (shared->receiver == nullptr) {
                    return;
                  }
                  shared->receiver = nullptr;  // answered
                }
                done(std::move(*result));
              },
              Qt::QueuedConnection);
        });
    if (!started) {
      current_.reset();  // nothing runs: no answer will come
    }
    return started;
  }

  // Ends the request in flight within about a second and drops its answer.
  void Cancel();
  // A request was started and neither answered nor cancelled.
  bool Running() const;

 private:
  // Shared by the UI thread and the worker of one request.
  struct Shared {
    Shared(const DirectoryClient& parent, QObject* to)
        : via(parent, parent.Timeouts()), receiver(to) {}
    DirectoryClient via;  // this request's own, cancelled with the services' client too
    std::mutex mutex;
    QObject* receiver;  // guarded by mutex; none once answered or dropped
  };

  AppServices& services_;
  QObject& receiver_;
  std::shared_ptr<Shared> current_;  // UI thread
};

// Fills a page of stations through `fill` and hands back their fields.
StationsAnswer CollectStations(
    const std::function<DirectoryResult<PageListing>(StationList&)>& fill);

}  // namespace kestrune
