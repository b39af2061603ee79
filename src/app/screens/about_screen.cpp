/*
 * Shows the picture, version, identity, web address and notice in one column, with a Done button
 * on the touch-screen kind. Both constructors build the labels first, then either show the
 * identity already held or connect to the request and start it. An answer that arrives later
 * replaces the identity text and lays the screen out again. Closing goes through done, which turns
 * the plain result 0 into the command remembered in closing_command_.
 */
#include "app/screens/about_screen.h"

#include <QPalette>
#include <QPixmap>

#include <algorithm>

#include "app/kit/screen_ids.h"

namespace kestrune {
namespace {

using namespace about_screen;

constexpr MenuEntry kMenu[] = {
    {command::kBack, text::kBack},
};

constexpr int kPictureSize = 94;
constexpr int kMargin = 6;

QLabel* MakeLine(QWidget* parent, const QString& text) {
  auto* line = new QLabel(text, parent);  // owned by parent
  // Plain text keeps Qt from reading tags in a text that comes from the directory as markup.
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  line->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return line;
}

}  // namespace

AboutScreen::AboutScreen(const ScreenContext& context, QWidget& owner, IdentityStore& identity,
                         IdentityRequest& request, std::string_view web_address)
    : ScreenDialog(context, owner, kTitle, kMenu) {
  Build(context, web_address);
  const std::string held = identity.Held();
  if (!held.empty()) {
    ShowIdentity(QString::fromStdString(held));
  } else {
    // The directory may take its time: the screen opens now and the line fills in later.
    connect(&request, &IdentityRequest::Arrived, this,
            [this](const QString& arrived) { ShowIdentity(arrived); });
    request.Start();
  }
  LayOut();
}

AboutScreen::AboutScreen(const ScreenContext& context, QWidget& owner,
                         const StationDirectory& directory, IdentityRequest& request,
                         std::string_view web_address)
    : ScreenDialog(context, owner, kTitle, kMenu) {
  Build(context, web_address);
  placeholder_ = QString::fromStdString(directory.AboutLinePlaceholder());
  identity_line_->setText(placeholder_);
  // Unlike the other constructor, this one asks only when no value is held at all. A held but
  // empty line counts as held: ShowLine ignores it, the placeholder stays and no request starts.
  if (const std::optional<std::string> held = directory.HeldAboutLine()) {
    ShowLine(QString::fromStdString(*held));
  } else {
    connect(&request, &IdentityRequest::Arrived, this,
            [this](const QString& arrived) { ShowLine(arrived); });
    request.Start();
  }
  LayOut();
}

void AboutScreen::Build(const ScreenContext& context, std::string_view web_address) {
  // White like the main window, on which the picture was drawn.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  picture_ = new QLabel(this);
  SetControlId(*picture_, kBitmap);
  picture_->setPixmap(QPixmap(QStringLiteral(":/kestrune/images/about.png")));
  picture_->setAccessibleName(QStringLiteral("Kestrune"));
  version_line_ = MakeLine(this, QString::fromUtf8(kVersion));
  SetControlId(*version_line_, kVersionLine);
  identity_line_ = MakeLine(this, QString::fromUtf8(kIdentityPrefix));
  SetControlId(*identity_line_, kIdentityLine);
  web_line_ = MakeLine(
      this, QString::fromUtf8(web_address.data(), static_cast<qsizetype>(web_address.size())));
  // LayOut tests isHidden() for this line, which reflects this explicit choice even before the
  // dialog itself is on screen; isVisible() would be false until then.
  web_line_->setVisible(!web_address.empty());
  notice_line_ = MakeLine(this, QString::fromUtf8(kNotice));
  if (context.kind == PlatformKind::kPocketPc) {
    done_ = new QPushButton(QString::fromUtf8(kDoneText), this);
    done_->setAccessibleName(done_->text());
    SetControlId(*done_, kDone);
    connect(done_, &QPushButton::clicked, this, [this] { RunCommand(kDone); });
  }
}

void AboutScreen::ShowIdentity(const QString& identity) {
  if (!identity.isEmpty()) {
    identity_line_->setText(QString::fromUtf8(kIdentityPrefix) + identity);
    // A longer text may wrap to more lines, so the lines below it have to move down.
    LayOut();
  }
}

void AboutScreen::ShowLine(const QString& line) {
  // An empty line (the directory could not be asked) keeps the placeholder.
  if (!line.isEmpty() && line != placeholder_) {
    identity_line_->setText(line);
    LayOut();
  }
}

void AboutScreen::OnCommand(int id) {
  if (id == kDone) {
    // Must be set before "Back" runs, because done reads it. Pressing Done sets 1, "Back" closes
    // with 0, and done reports 1; without Done the default kBack is reported.
    closing_command_ = kDone;
    RunCommand(command::kBack);
  }
}

void AboutScreen::done(int result) {
  // "Back" closes every screen with 0; this one reports the command that closed it.
  ScreenDialog::done(result == 0 ? closing_command_ : result);
}

void AboutScreen::LayOut() {
  const QRect client = ClientRect();
  picture_->setGeometry(kMargin, kMargin, kPictureSize, kPictureSize);
  int x = kMargin;
  int y = kMargin;
  // Captures x and y by reference: each call starts where the previous one left y, and the code
  // between calls moves x and y to choose the next spot. The gap between lines is 6 / 2 = 3
  // pixels. heightForWidth gives -1 when a label has no height depending on its width, and the
  // size hint is used then.
  const auto place = [&](QLabel& line) {
    const int width = std::max(client.width() - x - kMargin, 0);
    const int height = line.heightForWidth(width);
    line.setGeometry(x, y, width, height > 0 ? height : line.sizeHint().height());
    y += line.height() + kMargin / 2;
  };
  // The name and version beside the picture where they fit, else below it. The identity gets
  // a whole line below the picture, so it is not broken at its hyphens on a narrow screen.
  const int beside = kMargin + kPictureSize + kMargin;
  // With a client 240 wide, beside is 6 + 94 + 6 = 106 and 240 - 106 - 6 = 128 pixels remain; a
  // version line up to 128 wide goes beside the picture, a wider one starts below it at y = 106.
  if (client.width() - beside - kMargin >= version_line_->sizeHint().width()) {
    x = beside;
  } else {
    y = kMargin + kPictureSize + kMargin;
  }
  place(*version_line_);
  x = kMargin;
  // A short version line beside the picture leaves y above the picture's lower edge, so the
  // identity starts at 106 at the earliest.
  y = std::max(y, kMargin + kPictureSize + kMargin);
  place(*identity_line_);
  if (!web_line_->isHidden()) {
    place(*web_line_);
  }
  place(*notice_line_);
  if (done_ != nullptr) {
    const QSize size = done_->sizeHint();
    // Sits in the lower right corner, but moves down below the notice when the text reaches that
    // far, so it never covers it.
    done_->setGeometry(client.width() - size.width() - kMargin,
                       std::max(y, client.height() - size.height() - kMargin), size.width(),
                       size.height());
  }
}

}  // namespace kestrune
