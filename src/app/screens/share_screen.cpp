#include "app/screens/share_screen.h"

#include <QByteArray>
#include <QDesktopServices>

#include <algorithm>
#include <utility>

#include "app/kit/screen_ids.h"

namespace kestrune {
namespace {

using namespace share_screen;

constexpr MenuEntry kMenu[] = {
    {command::kBack, text::kBack},
};

constexpr int kGap = 6;

QByteArray Encoded(const std::string& value) {
  return QByteArray::fromStdString(value).toPercentEncoding();
}

}  // namespace

// A build without a web address leaves out where to get the program rather than send an
// invitation that ends in nothing.
std::string SmsCommandLine(std::string_view web_address) {
  if (web_address.empty()) {
    return "-SERVICE \"SMS\" -BODY \"Hi! I got a mobile radio player - Kestrune\"";
  }
  return "-SERVICE \"SMS\" -BODY \"Hi! I got a mobile radio player - Kestrune - from " +
         std::string(web_address) + "\"";
}

std::string EmailCommandLine(std::string_view web_address) {
  if (web_address.empty()) {
    return "-SUBJECT \"You can try Kestrune\" -BODY \"Hi! I got a mobile radio player called "
           "Kestrune on my phone.\"";
  }
  return "-SUBJECT \"You can try Kestrune\" -BODY \"Hi! I got a mobile radio player called "
         "Kestrune on my phone. You can have it too, if you open your phone browser and go to " +
         std::string(web_address) + "\"";
}

std::optional<std::string> CommandLineOption(std::string_view line, std::string_view name) {
  const std::string marker = std::string(name) + " \"";
  const std::size_t at = line.find(marker);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t start = at + marker.size();
  // The body runs to the line's last quotation mark: the web address itself may hold one.
  const std::size_t end = name == "-BODY" ? line.rfind('"') : line.find('"', start);
  if (end == std::string_view::npos || end < start) {
    return std::nullopt;
  }
  return std::string(line.substr(start, end - start));
}

QUrl SmsAddress(std::string_view web_address) {
  const std::string line = SmsCommandLine(web_address);
  const QByteArray body = Encoded(CommandLineOption(line, "-BODY").value_or(std::string()));
  return QUrl::fromEncoded("sms:?body=" + body, QUrl::StrictMode);
}

QUrl EmailAddress(std::string_view web_address) {
  const std::string line = EmailCommandLine(web_address);
  const QByteArray subject = Encoded(CommandLineOption(line, "-SUBJECT").value_or(std::string()));
  const QByteArray body = Encoded(CommandLineOption(line, "-BODY").value_or(std::string()));
  return QUrl::fromEncoded("mailto:?subject=" + subject + "&body=" + body, QUrl::StrictMode);
}

UrlOpener DesktopUrlOpener() {
  // The desktop's own handler for the scheme; a failure is not the screen's to report.
  return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

ShareScreen::ShareScreen(const ScreenContext& context, QWidget& owner, std::string web_address,
                         UrlOpener opener)
    : ScreenDialog(context, owner, kTitle, kMenu),
      web_address_(std::move(web_address)),
      opener_(std::move(opener)) {
  sms_ = new QPushButton(QString::fromUtf8(kSmsText), this);
  SetControlId(*sms_, kSms);
  sms_->setAccessibleName(sms_->text());
  sms_->setAccessibleDescription(QStringLiteral("Prepares a text message with an invitation"));
  email_ = new QPushButton(QString::fromUtf8(kEmailText), this);
  SetControlId(*email_, kEmail);
  email_->setAccessibleName(email_->text());
  email_->setAccessibleDescription(QStringLiteral("Prepares an e-mail with an invitation"));
  for (QPushButton* button : {sms_, email_}) {
    button->setAutoDefault(false);  // Enter in the screen must not press a button by itself
  }
  connect(sms_, &QPushButton::clicked, this, [this] { RunCommand(kSms); });
  connect(email_, &QPushButton::clicked, this, [this] { RunCommand(kEmail); });
  LayOut();
  sms_->setFocus();
}

void ShareScreen::OnCommand(int id) {
  if (!opener_) {
    return;
  }
  if (id == kSms) {
    opener_(SmsAddress(web_address_));
  } else if (id == kEmail) {
    opener_(EmailAddress(web_address_));
  }
}

void ShareScreen::LayOut() {
  // A button as wide as a narrow screen allows, never stretched across a wide one.
  const QRect place = FromDialogUnits(7, 7, 100, 14);
  const int width =
      std::min(place.width(), std::max(ClientRect().width() - place.x() - kRightGap, 0));
  int y = place.y();
  for (QPushButton* button : {sms_, email_}) {
    const int height = std::max(place.height(), button->sizeHint().height());
    button->setGeometry(place.x(), y, width, height);
    y += height + kGap;
  }
}

}  // namespace kestrune
