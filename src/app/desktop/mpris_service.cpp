#include "app/desktop/mpris_service.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMetaObject>

#include <functional>
#include <utility>

#include "app/app_ids.h"
#include "app/desktop/mpris_player_adaptor.h"
#include "app/desktop/mpris_root_adaptor.h"
#include "app/window/favorites_list.h"
#include "app/window/main_window.h"
#include "app/window/play_button.h"

namespace kestrune {
namespace {

const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.kestrune");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// What MPRIS names "no current track".
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// Track ids must not lie below /org/mpris; each favorite is one track.
const QString kTrackPrefix = QStringLiteral("/org/kestrune/Kestrune/favorite/");

// Stored addresses have their "http://" dropped; the desktop expects a whole URI.
QString StationUri(const std::optional<std::string>& url) {
  if (!url || url->empty()) {
    return {};
  }
  return QStringLiteral("http://") + QString::fromStdString(*url);
}

}  // namespace

MprisService::MprisService(MainWindow& window, QDBusConnection bus)
    : window_(window), bus_(std::move(bus)) {
  window_.SetStateObserver([this] { Refresh(); });
  FavoritesList& list = window_.favorites_list();
  connect(&list, &QListWidget::currentRowChanged, this, &MprisService::Refresh);
  connect(&list, &QListWidget::itemSelectionChanged, this, &MprisService::Refresh);
  connect(list.model(), &QAbstractItemModel::rowsInserted, this, &MprisService::Refresh);
  connect(list.model(), &QAbstractItemModel::rowsRemoved, this, &MprisService::Refresh);
  connect(list.model(), &QAbstractItemModel::modelReset, this, &MprisService::Refresh);
  Refresh();
  sent_ = state_;

  if (!bus_.isConnected()) {
    return;
  }
  new MprisRootAdaptor(*this);    // owned by this
  new MprisPlayerAdaptor(*this);  // owned by this
  // The object first, so that whoever sees the name appear finds it.
  if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
    return;
  }
  if (!bus_.registerService(kBusName)) {
    bus_.unregisterObject(kObjectPath);
    return;
  }
  registered_ = true;
}

MprisService::~MprisService() {
  window_.SetStateObserver({});
  if (registered_) {
    bus_.unregisterService(kBusName);
    bus_.unregisterObject(kObjectPath);
  }
}

void MprisService::Raise() {
  window_.BringToFront();
}

void MprisService::Quit() {
  Later([this] { window_.RunCommand(command::kClose); });
}

void MprisService::Play() {
  Later([this] {
    if (!window_.player().IsRunning()) {
      Press();
    }
  });
}

void MprisService::Pause() {
  Stop();  // a live stream cannot wait where it was
}

void MprisService::PlayPause() {
  Later([this] { Press(); });
}

void MprisService::Stop() {
  Later([this] {
    if (window_.player().IsRunning()) {
      Press();
    }
  });
}

void MprisService::Next() {
  Later([this] { Step(1); });
}

void MprisService::Previous() {
  Later([this] { Step(-1); });
}

QString MprisService::PlaybackStatus() const {
  // "Playing" from the press on, also while the stream connects and buffers.
  return state_.playing ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MprisService::Metadata() const {
  QVariantMap metadata;
  if (state_.station_row < 0) {
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(kNoTrack)));
    return metadata;
  }
  metadata.insert(
      QStringLiteral("mpris:trackid"),
      QVariant::fromValue(QDBusObjectPath(kTrackPrefix + QString::number(state_.station_row))));
  metadata.insert(QStringLiteral("xesam:artist"), QStringList{state_.station_name});
  metadata.insert(QStringLiteral("xesam:url"), state_.station_url);
  if (!state_.title.isEmpty()) {
    metadata.insert(QStringLiteral("xesam:title"), state_.title);
  }
  return metadata;
}

void MprisService::Refresh() {
  const FavoritesList& list = window_.favorites_list();
  const int count = list.count();
  State now;
  now.playing = window_.player().IsRunning();
  now.selected_row = list.SelectedRow();
  now.next_row = now.selected_row + 1 < count ? now.selected_row + 1 : -1;
  now.previous_row = now.selected_row > 0 ? now.selected_row - 1 : -1;

  const auto describe = [this](int row, int& station_row, QString& name, QString& url) {
    const StationRecord* station =
        row >= 0 ? window_.settings().At(static_cast<std::uint32_t>(row)) : nullptr;
    if (station == nullptr) {
      station_row = -1;
      name.clear();
      url.clear();
      return;
    }
    station_row = row;
    url = StationUri(station->url());
    name = station->name() ? QString::fromStdString(*station->name()) : url;
  };
  if (now.playing) {
    // The play button starts the selected favorite; the selection may move on while it plays.
    if (!state_.playing) {
      describe(now.selected_row, playing_row_, playing_name_, playing_url_);
    }
    now.station_row = playing_row_;
    now.station_name = playing_name_;
    now.station_url = playing_url_;
    now.title = window_.song_text();
  } else {
    describe(now.selected_row, now.station_row, now.station_name, now.station_url);
  }
  state_ = std::move(now);

  if (registered_ && !send_queued_) {
    send_queued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { SendChanges(); }, Qt::QueuedConnection);
  }
}

void MprisService::SendChanges() {
  send_queued_ = false;
  QVariantMap changed;
  if (state_.playing != sent_.playing) {
    changed.insert(QStringLiteral("PlaybackStatus"), PlaybackStatus());
  }
  if (state_.station_row != sent_.station_row || state_.station_name != sent_.station_name ||
      state_.station_url != sent_.station_url || state_.title != sent_.title) {
    changed.insert(QStringLiteral("Metadata"), Metadata());
  }
  if ((state_.next_row >= 0) != (sent_.next_row >= 0)) {
    changed.insert(QStringLiteral("CanGoNext"), CanGoNext());
  }
  if ((state_.previous_row >= 0) != (sent_.previous_row >= 0)) {
    changed.insert(QStringLiteral("CanGoPrevious"), CanGoPrevious());
  }
  if ((state_.playing || state_.selected_row >= 0) != (sent_.playing || sent_.selected_row >= 0)) {
    changed.insert(QStringLiteral("CanPlay"), CanPlay());
    changed.insert(QStringLiteral("CanPause"), CanPlay());
  }
  sent_ = state_;
  if (changed.isEmpty()) {
    return;
  }
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface,
                                                   QStringLiteral("PropertiesChanged"));
  signal << kPlayerInterface << changed << QStringList();
  bus_.send(signal);
}

void MprisService::Later(std::function<void()> command) {
  // Replies go out at once; the command runs on the next turn of the event loop, unless a box
  // or a screen has its own loop running then.
  QMetaObject::invokeMethod(
      this,
      [command = std::move(command)] {
        if (QApplication::activeModalWidget() == nullptr) {
          command();
        }
      },
      Qt::QueuedConnection);
}

void MprisService::Press() {
  window_.play_button().click();
}

void MprisService::Step(int delta) {
  FavoritesList& list = window_.favorites_list();
  const int selected = list.SelectedRow();
  const int row = selected < 0 ? (delta > 0 ? 0 : -1) : selected + delta;
  if (row < 0 || row >= list.count()) {
    return;
  }
  const bool was_playing = window_.player().IsRunning();
  if (was_playing) {
    Press();  // stops, and waits for the session as the button does
  }
  list.setCurrentRow(row);
  if (was_playing) {
    Press();
  }
}

}  // namespace kestrune
