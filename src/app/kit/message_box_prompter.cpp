#include "app/kit/message_box_prompter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <QTextLayout>

namespace kestrune {
namespace {

QMessageBox::Icon IconOf(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError:
      return QMessageBox::Critical;
    case BoxIcon::kWarning:
      return QMessageBox::Warning;
    case BoxIcon::kInformation:
      return QMessageBox::Information;
    case BoxIcon::kQuestion:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::kOk:
      return QMessageBox::Ok;
    case BoxButtons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

// The widest a box may be: the window it shows over (sized for the device's screen), else the
// screen itself.
int WidthLimitFor(const QWidget* owner) {
  if (owner != nullptr && owner->window()->width() > 0) {
    return owner->window()->width();
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry().width() : 480;
}

// A box never wider than its limit: Qt sizes a box for its text up to most of the desktop, and
// a long word (a 500-character name) cannot wrap at all. The text is broken into lines that fit,
// at blanks where it can and anywhere where it must, and narrowed again until the box fits.
class BoundedMessageBox final : public QMessageBox {
 public:
  BoundedMessageBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons,
                    QWidget* owner)
      : QMessageBox(icon, caption, text, buttons, owner),
        text_(text),
        limit_(WidthLimitFor(owner)) {
    setTextFormat(Qt::PlainText);  // station and directory texts are never markup
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    setWindowTitle(title.elidedText(caption, Qt::ElideRight, std::max(limit_ - 60, 40)));
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // the box sizes itself here
    const auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    for (int tries = 0; label != nullptr && tries < 5 && width() > limit_; ++tries) {
      // The text narrows by as much as the box is too wide.
      setText(WrapToWidth(std::max(label->width() - (width() - limit_), 40)));  // sizes again
    }
  }

 private:
  QString WrapToWidth(int width) const {
    const auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFont font = label != nullptr ? label->font() : this->font();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
      QTextLayout layout(paragraph, font);
      layout.setTextOption(option);
      layout.beginLayout();
      bool any = false;
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << paragraph.mid(line.textStart(), line.textLength());
        any = true;
      }
      layout.endLayout();
      if (!any) {
        lines << QString();
      }
    }
    return lines.join(QLatin1Char('\n'));
  }

  const QString text_;
  const int limit_;
};

}  // namespace

QWidget* MessageBoxPrompter::Owner() const {
  // A box belongs to the screen on top, so it shows over that screen and not behind it.
  if (QWidget* screen = QApplication::activeModalWidget()) {
    return screen;
  }
  return owner_.data();
}

BoxAnswer MessageBoxPrompter::Show(const MessageBoxSpec& box_spec) {
  const QPointer<QWidget> owner = Owner();
  BoundedMessageBox box(IconOf(box_spec.icon), QString::fromStdString(box_spec.caption),
                        QString::fromStdString(box_spec.text), ButtonsOf(box_spec.buttons), owner);
  const int code = box.exec();
  // Without a window manager nothing hands the keys back to the window below.
  if (owner != nullptr && owner->window()->isVisible()) {
    owner->window()->activateWindow();
  }
  switch (code) {
    case QMessageBox::Yes:
      return BoxAnswer::kYes;
    case QMessageBox::No:
      return BoxAnswer::kNo;
    case QMessageBox::Cancel:
      return BoxAnswer::kCancel;
    default:
      // Closing an OK/Cancel or Yes/No box without a button counts as its negative answer.
      if (box_spec.buttons == BoxButtons::kOkCancel) {
        return box.clickedButton() == nullptr ? BoxAnswer::kCancel : BoxAnswer::kOk;
      }
      if (box_spec.buttons == BoxButtons::kYesNo) {
        return BoxAnswer::kNo;
      }
      return BoxAnswer::kOk;
  }
}

}  // namespace kestrune
