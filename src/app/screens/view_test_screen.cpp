#include "app/screens/view_test_screen.h"

#include "app/kit/screen_ids.h"
#include "app/screens/station_screen_ids.h"
#include "stream/icy_header.h"
#include "stream/station_address.h"
#include "stream/test_play_timer.h"

namespace kestrune {
namespace {

using namespace station_screen;

constexpr MenuEntry kMenu[] = {
    {kTestPlay, kTestPlayItem},
    {kAddToFavorites, kAddToFavoritesItem},
    {0, ""},
    {command::kBack, text::kBack},
};

// Read by the UI thread only, when a screen is made.
std::chrono::milliseconds test_play_period_for_tests{0};

QString TextOf(const OptionalText& text) {
  return QString::fromStdString(text.value_or(std::string()));
}

}  // namespace

void ViewTestScreen::SetTestPlayPeriodForTests(std::chrono::milliseconds period) {
  test_play_period_for_tests = period;
}

void ViewTestScreen::SessionTarget::SetTimer(int id, std::chrono::milliseconds interval) {
  if (id == kTestPlayTimerId && test_play_period_.count() > 0) {
    interval = test_play_period_;
  }
  window_.SetTimer(id, interval);
}

ViewTestScreen::ViewTestScreen(const StationScreenContext& context, QWidget& owner,
                               const StationRecord& station)
    : ScreenDialog(context.screen, owner, kViewTestTitle, kMenu),
      station_context_(context),
      station_(station),
      pane_(new ScrollPane(this)),
      rows_(pane_->content()),
      window_target_([this](Message& message) { OnMessage(message); },
                     [this](int id) { OnTimer(id); }),
      target_(window_target_, test_play_period_for_tests) {
  if (context.screen.kind == PlatformKind::kPocketPc) {
    context.screen.main_window.setWindowTitle(QString::fromUtf8(kViewTestMainTitle));
  }
  pane_->setAccessibleName(windowTitle());
  rows_.AddField(kPlayerStatusField, QStringLiteral("Player Status:"));
  rows_.AddField(kSongField, QStringLiteral("Current Song:"));
  rows_.AddField(kNameField, QStringLiteral("Station:")).setText(TextOf(station.name()));
  QLabel& note = rows_.AddNote(kShoutcastNote, QString::fromUtf8(kShoutcastNoteText));
  note.setVisible(station.shoutcast());
  rows_.AddField(kReliabilityField, QStringLiteral("Reliability:"))
      .setText(QString::number(station.reliability()));
  rows_.AddField(kRatingField, QStringLiteral("Rating:"))
      .setText(QString::number(station.rating()));
  rows_.AddField(kBitrateField, QStringLiteral("Bitrate:"))
      .setText(QString::number(static_cast<std::uint32_t>(station.bitrate())));
  rows_.AddField(kGenreField, QStringLiteral("Genre:")).setText(TextOf(station.genre()));
  rows_.AddField(kResponseStatusField, QStringLiteral("Status:"));
  rows_.AddField(kUrlField, {}, QStringLiteral("URL")).setText(TextOf(station.url()));
  for (QLineEdit* field : pane_->content().findChildren<QLineEdit*>()) {
    field->setCursorPosition(0);
  }
  LayOut();
  Field(kPlayerStatusField).setFocus();
  if (!StartTestPlay()) {
    target_.KillTimer(kTestPlayTimerId);
  }
}

ViewTestScreen::~ViewTestScreen() {
  // A screen that goes without closing (a test) still leaves no session reporting to it.
  if (!closing_) {
    StopTestPlay();
  }
}

QLineEdit& ViewTestScreen::Field(int id) const {
  auto* field = qobject_cast<QLineEdit*>(Control(id));
  Q_ASSERT(field != nullptr);
  return *field;
}

bool ViewTestScreen::TestPlayTimerRunning() const {
  return window_target_.HasTimer(kTestPlayTimerId);
}

void ViewTestScreen::LayOut() {
  pane_->Relayout(
      ClientRect(),
      [this](int width) {
        const int bottom = rows_.LayOut(width);
        return QSize(width, std::max(bottom, pane_->VisibleSize().height()));
      },
      ScrollKeep::kTop);
}

void ViewTestScreen::SetField(int id, const std::string& text) {
  QLineEdit& field = Field(id);
  field.setText(QString::fromStdString(text));
  field.setCursorPosition(0);
}

void ViewTestScreen::SetStatus(const SessionStatus& status) {
  SetField(kPlayerStatusField, StatusText(status));
}

void ViewTestScreen::SetSongLine(const std::string& text) {
  SetField(kSongField, text);
}

void ViewTestScreen::SetMessageLine(const std::string& text) {
  station_context_.player.SetMessageLine(text);
}

void ViewTestScreen::ShowBox(const MessageBoxSpec& box) {
  Show(box);
}

bool ViewTestScreen::StartTestPlay() {
  const std::optional<StationAddress> address =
      station_.url() ? SplitStationAddress(*station_.url()) : std::nullopt;
  if (!address) {
    Show(BadAddressBox());
    return false;
  }
  PlayerController& player = station_context_.player;
  SetField(kPlayerStatusField, kStatusConnecting);
  SetField(kSongField, {});
  SetField(kResponseStatusField, {});
  if (!player.StartTestPlay(*address, *this)) {
    return false;
  }
  station_context_.services.notifier().Rate(station_.url(), station_.uuid());
  return true;
}

void ViewTestScreen::StopTestPlay() {
  target_.KillTimer(kTestPlayTimerId);
  station_context_.player.StopTestPlay(*this);
}

void ViewTestScreen::OnCommand(int id) {
  switch (id) {
    case kTestPlay:
      if (station_context_.player.TestPlaying(*this)) {
        StopTestPlay();
        SetField(kResponseStatusField, {});
      } else {
        StartTestPlay();
      }
      break;
    case kAddToFavorites: {
      asking_ = true;
      const BoxAnswer answer = Show(AddStationQuestion());
      asking_ = false;
      if (answer == BoxAnswer::kYes) {
        done(1);
      } else if (minute_over_) {
        done(0);  // the minute's end closes the screen; the answer given was its answer too
      }
      break;
    }
    default:
      break;
  }
}

void ViewTestScreen::OnPrepareMenu(QMenu& menu) {
  if (QAction* play = FindCommand(menu, kTestPlay)) {
    play->setText(
        QString::fromUtf8(station_context_.player.TestPlaying(*this) ? kStopItem : kTestPlayItem));
  }
}

void ViewTestScreen::done(int result) {
  closing_ = true;
  StopTestPlay();
  ScreenDialog::done(result);
}

void ViewTestScreen::OnTimer(int id) {
  if (id != kTestPlayTimerId) {
    return;
  }
  target_.KillTimer(kTestPlayTimerId);
  PlayerController& player = station_context_.player;
  if (!player.TestPlaying(*this)) {
    return;  // ended, or stopped by a play of the main player
  }
  player.StopTestPlay(*this);  // "Stopped", and the song line cleared
  if (asking_) {
    minute_over_ = true;  // one box at a time: the open question is answered first
    return;
  }
  done(Show(MinuteOverQuestion()) == BoxAnswer::kYes ? 1 : 0);
}

void ViewTestScreen::OnMessage(Message& message) {
  PlayerController& player = station_context_.player;
  if (message.id == UM_STREAM_HEADER) {
    const auto* header = message.PayloadAs<IcyHeader>();
    if (header != nullptr && player.IsFromCurrentSession(message)) {
      SetField(kResponseStatusField, header->status_text.value_or(std::string()));
    }
    return;
  }
  if (message.id == UM_STREAM_ENDED && player.IsFromCurrentSession(message)) {
    target_.KillTimer(kTestPlayTimerId);
  }
  player.OnTestPlayMessage(*this, metadata_, message);
}

}  // namespace kestrune
