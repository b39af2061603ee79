#include "app/screens/station_properties_screen.h"

#include "app/kit/screen_ids.h"
#include "app/screens/station_screen_ids.h"

namespace kestrune {
namespace {

using namespace station_screen;

constexpr MenuEntry kMenu[] = {{command::kBack, text::kBack}};

QString TextOf(const OptionalText& text) {
  return QString::fromStdString(text.value_or(std::string()));
}

}  // namespace

StationPropertiesScreen::StationPropertiesScreen(const ScreenContext& context, QWidget& owner,
                                                 const StationRecord& station, bool shoutcast_line)
    : ScreenDialog(context, owner, kPropertiesTitle, kMenu),
      pane_(new ScrollPane(this)),
      rows_(pane_->content()) {
  pane_->setAccessibleName(windowTitle());
  rows_.AddField(kNameField, QStringLiteral("Name:")).setText(TextOf(station.name()));
  rows_.AddField(kUrlField, QStringLiteral("URL:")).setText(TextOf(station.url()));
  rows_.AddField(kGenreField, QStringLiteral("Genre:")).setText(TextOf(station.genre()));
  rows_.AddField(kBitrateField, QStringLiteral("Bitrate:"))
      .setText(QString::number(static_cast<std::uint32_t>(station.bitrate())));
  if (station.codec()) {
    // Beside the bit rate, which compares only within one codec.
    rows_.AddField(kCodecField, QStringLiteral("Codec:"))
        .setText(QString::fromStdString(*station.codec()));
  }
  rows_.AddField(kReliabilityField, QStringLiteral("Reliability:"))
      .setText(QString::number(station.reliability()));
  rows_.AddField(kRatingField, QStringLiteral("Rating:"))
      .setText(QString::number(station.rating()));
  if (shoutcast_line) {
    rows_.AddField(kShoutcastField, QString::fromUtf8(kShoutcastNoteText) + QLatin1Char(':'))
        .setText(QString::fromUtf8(station.shoutcast() ? kYes : kNo));
  }
  for (QLineEdit* field : pane_->content().findChildren<QLineEdit*>()) {
    field->setCursorPosition(0);  // a long address shows its beginning
  }
  LayOut();
  if (QWidget* first = Control(kNameField)) {
    first->setFocus();
  }
}

void StationPropertiesScreen::LayOut() {
  pane_->Relayout(
      ClientRect(),
      [this](int width) {
        const int bottom = rows_.LayOut(width);
        return QSize(width, std::max(bottom, pane_->VisibleSize().height()));
      },
      ScrollKeep::kRelative);
}

}  // namespace kestrune
