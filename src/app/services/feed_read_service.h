#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>

#include "app/kit/event_loop_target.h"
#include "directory/directory_client.h"
#include "model/app_settings.h"
#include "podcast/feed_reader.h"

namespace kestrune {

// Reads podcast feeds for the screens and renames them, for as long as the program runs. A read
// outlives the screen that started it: its UM_FEED_READ_DONE comes here, on the UI thread, where
// the channel title goes to the feed that still has the address that was read (none when it was
// deleted meanwhile; a failed read or an answer that is not XML changes nothing). Then ReadDone
// tells whichever screen still waits for that read.
//
// UI thread only. `settings` and `client` must outlive this object; its destructor joins every
// reader, which is quick once the client is cancelled.
class FeedReadService final : public QObject {
  Q_OBJECT

 public:
  FeedReadService(AppSettings& settings, const DirectoryClient& client);
  ~FeedReadService() override;

  // Starts reading the feed at `index` (which must exist). Returns the read's ticket, 0 when no
  // thread could be made.
  std::uint64_t Start(std::size_t index);

  // Readers not yet joined.
  std::size_t Tracked() const { return readers_.Tracked(); }

 Q_SIGNALS:
  // After the result of read `ticket` was applied.
  void ReadDone(quint64 ticket);

 private:
  void OnMessage(Message& message);

  AppSettings& settings_;
  std::uint64_t last_ticket_ = 0;
  EventLoopTarget target_;
  FeedReaders readers_;  // after target_: the readers are joined before their target goes
};

}  // namespace kestrune
