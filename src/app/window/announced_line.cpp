/*
 * Gives a label an accessible interface of its own, so that assistive tools can read its text and
 * learn of changes. The label's constructor registers a factory with Qt; the interface it makes
 * reads the label's current text on each query, and Announce sends an update event when that text
 * changes.
 */
#include "app/window/announced_line.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace kestrune {
namespace {

// The line as plain, read-only text: no caret, no selection.
class AnnouncedLineAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AnnouncedLineAccessible(AnnouncedLine* line)
      : QAccessibleWidget(line, QAccessible::StaticText) {}

  // Qt reaches the text methods through this cast; without it the object would offer only what
  // QAccessibleWidget does.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    // An accessible name set on the widget takes precedence over the shown text.
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return Line().text();
    }
    return QAccessibleWidget::text(kind);
  }

  // QAccessibleTextInterface
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString all = Line().text();
    // The start is clamped first because it is the lower bound for the end: with 5 characters, (3,
    // 99) gives the last two and (4, 2) gives an empty string.
    start = std::clamp(start, 0, static_cast<int>(all.size()));
    end = std::clamp(end, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Line().text().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  const AnnouncedLine& Line() const { return static_cast<const AnnouncedLine&>(*widget()); }
};

QAccessibleInterface* MakeAccessible(const QString&, QObject* object) {
  if (auto* line = qobject_cast<AnnouncedLine*>(object)) {
    return new AnnouncedLineAccessible(line);  // owned by Qt's cache
  }
  // Null leaves other objects to Qt's remaining factories.
  return nullptr;
}

}  // namespace

AnnouncedLine::AnnouncedLine(QWidget* parent) : QLabel(parent) {
  // A static initializer runs once, so the factory is installed with the first label and not
  // again.
  static const bool installed = [] {
    QAccessible::installFactory(&MakeAccessible);
    return true;
  }();
  static_cast<void>(installed);
}

void AnnouncedLine::Announce(const QString& text) {
  // Taken before setText replaces it, as the event carries both the old and the new text.
  const QString before = this->text();
  setText(text);
  if (text != before) {
    QAccessibleTextUpdateEvent update(this, 0, before, text);
    QAccessible::updateAccessibility(&update);
  }
}

}  // namespace kestrune
