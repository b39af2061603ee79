#pragma once

#include <QLabel>
#include <QPushButton>

#include <string_view>

#include "app/kit/screen_dialog.h"
#include "app/kit/screen_ids.h"
#include "app/services/identity_request.h"
#include "directory/identity_store.h"
#include "directory/station_directory.h"
#include "kestrune/build_config.h"

namespace kestrune {

namespace about_screen {
inline constexpr int kDialog = 106;
inline constexpr int kBitmap = 131;
inline constexpr int kDone = 1;  // the Done button's command
inline constexpr int kVersionLine = 1001;
inline constexpr int kIdentityLine = 1035;

inline constexpr const char* kTitle = "About";
inline constexpr const char* kVersion = "Kestrune 1.8";
inline constexpr const char* kIdentityPrefix = "KSID=";
inline constexpr const char* kNotice = "Copyright (C) The Kestrune developers";
inline constexpr const char* kDoneText = "Done";
}  // namespace about_screen

// The About screen (dialog 106): the picture, the product and version, the identity the
// directory issued to this copy, the product's web address and the maker's notice. When no
// identity is held yet, `request` asks for one on its thread and the line fills in when the
// answer comes, so the screen never waits for the directory. On the touch-screen kind it has a
// Done button (command 1). It closes with the id of the command that closed it.
//
// UI thread only; `identity` and `request` must outlive the screen.
class AboutScreen final : public ScreenDialog {
 public:
  // `web_address` is the product's web address (the build's in the program); an empty one is
  // not shown.
  AboutScreen(const ScreenContext& context, QWidget& owner, IdentityStore& identity,
              IdentityRequest& request, std::string_view web_address = build_config::kWebAddress);
  // The line the directory gives in place of the identity line (the service's "KSID=..." or the
  // community server's name); `request` asks for the whole line.
  AboutScreen(const ScreenContext& context, QWidget& owner, const StationDirectory& directory,
              IdentityRequest& request, std::string_view web_address = build_config::kWebAddress);

  QLabel& identity_line() const { return *identity_line_; }
  QLabel& web_line() const { return *web_line_; }
  QLabel& notice_line() const { return *notice_line_; }
  QLabel& picture() const { return *picture_; }
  // Null except on the touch-screen kind.
  QPushButton* done_button() const { return done_; }

  void done(int result) override;

 protected:
  void OnCommand(int id) override;
  void LayOut() override;

 private:
  void Build(const ScreenContext& context, std::string_view web_address);
  void ShowIdentity(const QString& identity);
  void ShowLine(const QString& line);

  int closing_command_ = command::kBack;
  // What the identity line says until the directory's line arrives.
  QString placeholder_ = QString::fromUtf8(about_screen::kIdentityPrefix);
  QLabel* picture_ = nullptr;        // owned by this
  QLabel* version_line_ = nullptr;   // owned by this
  QLabel* identity_line_ = nullptr;  // owned by this
  QLabel* web_line_ = nullptr;       // owned by this
  QLabel* notice_line_ = nullptr;    // owned by this
  QPushButton* done_ = nullptr;      // owned by this
};

}  // namespace kestrune
