#pragma once

#include <QPushButton>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/kit/screen_dialog.h"

namespace kestrune {

namespace share_screen {
inline constexpr int kDialog = 135;
inline constexpr int kSms = 1041;
inline constexpr int kEmail = 1042;

inline constexpr const char* kTitle = "Share with a friend";
inline constexpr const char* kSmsText = "SMS";
inline constexpr const char* kEmailText = "e-mail";
}  // namespace share_screen

// The messaging program's command lines, word for word, with the download address at the end
// (without one, the words that lead to it are left out too).
// They stay the source of the texts: the desktop gets the same subject and body as addresses.
std::string SmsCommandLine(std::string_view web_address);
std::string EmailCommandLine(std::string_view web_address);

// The value of option `name` ("-BODY") in such a command line: the text between the quotation
// marks after it. None when the line does not carry the option.
std::optional<std::string> CommandLineOption(std::string_view line, std::string_view name);

// The prepared SMS ("sms:?body=...") and e-mail ("mailto:?subject=...&body=...") as addresses
// for the desktop's messaging programs: no recipient, every value percent-encoded (UTF-8; only
// letters, digits and "-._~" stay as they are).
QUrl SmsAddress(std::string_view web_address);
QUrl EmailAddress(std::string_view web_address);

// Hands an address to the desktop; the program uses QDesktopServices, never a shell.
using UrlOpener = std::function<void(const QUrl&)>;
UrlOpener DesktopUrlOpener();

// The share screen (dialog 135): "SMS" and "e-mail" prepare an invitation with the product's web
// address in the user's messaging program. Nothing is sent from here, and the screen stays open
// so the user can share again or go back.
//
// UI thread only.
class ShareScreen final : public ScreenDialog {
 public:
  // `web_address` is the download address (the build's product web address in the program).
  ShareScreen(const ScreenContext& context, QWidget& owner, std::string web_address,
              UrlOpener opener);

  QPushButton& sms_button() const { return *sms_; }
  QPushButton& email_button() const { return *email_; }

 protected:
  void OnCommand(int id) override;
  void LayOut() override;

 private:
  const std::string web_address_;
  const UrlOpener opener_;
  QPushButton* sms_ = nullptr;    // owned by this
  QPushButton* email_ = nullptr;  // owned by this
};

}  // namespace kestrune
