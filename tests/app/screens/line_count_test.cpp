// The line count helper and the scroll position rules as pure functions: wrapping at the last
// blank or at the width, line breaks counted once per CR LF pair, the per-mille position and the
// scroll ranges it gives.

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include "app/kit/scroll_helpers.h"
#include "app/screens/line_count.h"
#include "app/screens/station_radio_button.h"

namespace kestrune {
namespace {

// Ten pixels a character, so a width of 100 holds ten.
constexpr int kCharWidth = 10;

// Stands in for a font when the wrapping is tested. It returns how many leading characters fit:
// width 100 gives at most 10, width 5 gives 0, and a negative width is raised to 0 first. Blanks,
// tabs, CR and LF take ten pixels like any other character, so the expected lines can be counted
// by hand.
qsizetype FixedFit(QStringView text, int width) {
  return std::min<qsizetype>(text.size(), std::max(width, 0) / kCharWidth);
}

// Copies each view into a string of its own, so that the result can be compared with the expected
// list.
QStringList Lines(const QString& text, int width) {
  QStringList lines;
  for (const QStringView line : WrapLines(text, width, FixedFit)) {
    lines << line.toString();
  }
  return lines;
}

}  // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data has set up.
class LineCountTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void CountsAndBreaks_data();
  void CountsAndBreaks();
  void MeasuresInAFont();
  void StationNameIsDrawnOnTheLinesCounted();
  void RelativePosition_data();
  void RelativePosition();
  void AxisFromContent_data();
  void AxisFromContent();
};

// The count is the number of wrapped lines plus the number of line breaks in the whole text. That
// is why it can be larger than the list in the lines column.
void LineCountTest::CountsAndBreaks_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("width");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<int>("count");
  // The lines drawn, when they are not the wrapped lines themselves.
  QTest::addColumn<QStringList>("drawn");

  // Empty text still takes up one line, which is an empty string and not an empty list.
  QTest::newRow("empty") << QString() << 100 << QStringList{QString()} << 1 << QStringList();
  QTest::newRow("fits") << QStringLiteral("Jazz FM") << 100
                        << QStringList{QStringLiteral("Jazz FM")} << 1 << QStringList();
  QTest::newRow("exactly the width")
      << QStringLiteral("0123456789") << 100 << QStringList{QStringLiteral("0123456789")} << 1
      << QStringList();
  // The break comes after the last blank before the first character that does not fit.
  QTest::newRow("last blank") << QStringLiteral("Radio One Two Three") << 100
                              << QStringList{QStringLiteral("Radio One "),
                                             QStringLiteral("Two Three")}
                              << 2 << QStringList();
  // The blank is the eleventh character and does not fit, yet it stays at the end of the first
  // line, so "abc" starts the next line without a leading blank.
  QTest::newRow("blank is the first that does not fit")
      << QStringLiteral("0123456789 abc") << 100
      << QStringList{QStringLiteral("0123456789 "), QStringLiteral("abc")} << 2 << QStringList();
  // The blank stays on the first line as in the row above, and nothing is left over, so no empty
  // second line may appear.
  QTest::newRow("trailing blank that does not fit adds no line")
      << QStringLiteral("0123456789 ") << 100 << QStringList{QStringLiteral("0123456789 ")} << 1
      << QStringList();
  QTest::newRow("tab is a blank") << QStringLiteral("Rock\tand Roll Heaven") << 100
                                  << QStringList{QStringLiteral("Rock\tand "),
                                                 QStringLiteral("Roll "), QStringLiteral("Heaven")}
                                  << 3 << QStringList();
  // Without a blank the line breaks at the width.
  QTest::newRow("no blank") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY") << 100
                            << QStringList{QStringLiteral("ABCDEFGHIJ"),
                                           QStringLiteral("KLMNOPQRST"), QStringLiteral("UVWXY")}
                            << 3 << QStringList();
  // Width 5 holds no character at all. Each line must still take one, otherwise the wrapping would
  // never move forward.
  QTest::newRow("nothing fits: a character a line")
      << QStringLiteral("abc") << 5
      << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << 3
      << QStringList();
  // Line breaks are added once each, a CR LF pair once.
  // Each break starts a line of its own where the text is drawn.
  QTest::newRow("CR LF pair counts once")
      << QStringLiteral("ab\r\ncd") << 100 << QStringList{QStringLiteral("ab\r\ncd")} << 2
      << QStringList{QStringLiteral("ab"), QStringLiteral("cd")};
  QTest::newRow("CR and LF alone")
      << QStringLiteral("a\rb\nc") << 100 << QStringList{QStringLiteral("a\rb\nc")} << 3
      << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  // Only CR followed by LF is a pair. In the other order both count, 1 wrapped line + 2 breaks =
  // 3, and an empty line is drawn between them.
  QTest::newRow("LF CR is two breaks")
      << QStringLiteral("a\n\rb") << 100 << QStringList{QStringLiteral("a\n\rb")} << 3
      << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
  // "Radio One" and the CR fill the ten places. The LF is the first that does not fit and stays on
  // the line as a blank would, so the wrap comes after the pair. That makes 2 wrapped lines + 1
  // break = 3, with an empty line drawn in the middle.
  QTest::newRow("breaks added to wrapped lines")
      << QStringLiteral("Radio One\r\nTwo Three") << 100
      << QStringList{QStringLiteral("Radio One\r\n"), QStringLiteral("Two Three")} << 3
      << QStringList{QStringLiteral("Radio One"), QString(), QStringLiteral("Two Three")};
  // The CR ends the first wrapped line and the LF starts the second. The pair still counts once, 2
  // + 1 = 3; counting the breaks of each wrapped line separately would give 4.
  QTest::newRow("CR LF pair cut by the wrap")
      << QStringLiteral("0123456789\r\nab") << 100
      << QStringList{QStringLiteral("0123456789\r"), QStringLiteral("\nab")} << 3
      << QStringList{QStringLiteral("0123456789"), QString(), QStringLiteral("ab")};
  QTest::newRow("three lines") << QStringLiteral("One\nTwo\nThree") << 200
                               << QStringList{QStringLiteral("One\nTwo\nThree")} << 3
                               << QStringList{QStringLiteral("One"), QStringLiteral("Two"),
                                              QStringLiteral("Three")};
}

void LineCountTest::CountsAndBreaks() {
  QFETCH(QString, text);
  QFETCH(int, width);
  QFETCH(QStringList, lines);
  QFETCH(int, count);
  QFETCH(QStringList, drawn);
  QCOMPARE(Lines(text, width), lines);
  QCOMPARE(CountLines(text, width, FixedFit), count);
  QStringList drawn_lines;
  for (const QStringView line : DrawnLines(text, width, FixedFit)) {
    drawn_lines << line.toString();
  }
  // An empty drawn column means that the text has no line breaks and is drawn exactly as wrapped.
  QCOMPARE(drawn_lines, drawn.isEmpty() ? lines : drawn);
  // The count and the lines drawn must agree, because a height worked out from the count has to
  // hold all of them.
  QCOMPARE(static_cast<int>(drawn_lines.size()), count);
}

// The font differs between machines, so the checks compare measurements with each other and expect
// no fixed pixel values.
void LineCountTest::MeasuresInAFont() {
  QFont font;
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  const QString text = QStringLiteral("Sounds of the Caribbean and the Islands");
  const int whole = metrics.horizontalAdvance(text);
  QCOMPARE(FitCountOf(metrics, text, whole), text.size());
  QCOMPARE(FitCountOf(metrics, text, 0), qsizetype{0});
  const qsizetype some = FitCountOf(metrics, text, whole / 2);
  // The result must be the longest start of the text that fits: it fits itself, and with one more
  // character it no longer does.
  QVERIFY(metrics.horizontalAdvance(text.left(some)) <= whole / 2);
  QVERIFY(metrics.horizontalAdvance(text.left(some + 1)) > whole / 2);

  const TextLines one = MeasureLines(metrics, text, whole);
  QCOMPARE(one.count, 1);
  QCOMPARE(one.line_height, metrics.height());
  // Breaking after blanks can leave lines short, so more than three lines are allowed here.
  QVERIFY(MeasureLines(metrics, text, whole / 3).count >= 3);
}

// A name with line breaks: every line the height was counted for holds text (the indicator
// stands beside the first line only, so ink below it is text).
void LineCountTest::StationNameIsDrawnOnTheLinesCounted() {
  StationRadioButton button(QStringLiteral("One\nTwo\r\nThree"), nullptr);
  const int width = 200;
  const int height = button.WrappedHeight(width);
  const int line_height = height / 3;
  // Each line takes the font height plus 2 pixels. The three names are short, so at width 200 only
  // the line breaks make lines.
  QCOMPARE(height, 3 * (button.fontMetrics().height() + 2));
  button.resize(width, height);
  QImage image(button.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  // Without the window background flag the white fill stays, so a dark pixel found below was
  // painted by the button itself.
  button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  for (int line = 1; line < 3; ++line) {
    bool ink = false;
    for (int y = line * line_height; y < (line + 1) * line_height && !ink; ++y) {
      for (int x = 0; x < width && !ink; ++x) {
        ink = qGray(image.pixel(x, y)) < 128;
      }
    }
    QVERIFY2(ink, qPrintable(QStringLiteral("line %1 is empty").arg(line + 1)));
  }
}

// The position is its share of the range in thousandths, for example (150 - 100) * 1000 / (200 -
// 100) = 500. Positions outside the range give 0 or 1000.
void LineCountTest::RelativePosition_data() {
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("minimum");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("relative");
  // Minimum and maximum are equal here, so the result must be 0 without a division by the range.
  QTest::newRow("empty range") << 0 << 0 << 0 << 0;
  QTest::newRow("top") << 0 << 0 << 400 << 0;
  QTest::newRow("middle") << 200 << 0 << 400 << 500;
  QTest::newRow("bottom") << 400 << 0 << 400 << 1000;
  QTest::newRow("rounded down") << 1 << 0 << 3 << 333;
  QTest::newRow("above the range") << 900 << 0 << 400 << 1000;
  QTest::newRow("below the range") << -5 << 0 << 400 << 0;
  QTest::newRow("from a minimum") << 150 << 100 << 200 << 500;
}

void LineCountTest::RelativePosition() {
  QFETCH(int, position);
  QFETCH(int, minimum);
  QFETCH(int, maximum);
  QFETCH(int, relative);
  QCOMPARE(RelativeScrollPosition(position, minimum, maximum), relative);
}

// The maximum is the content minus the visible part, and the position is the per-mille share of
// it: 900 - 500 = 400, and 250 per mille of 400 is 100.
void LineCountTest::AxisFromContent_data() {
  QTest::addColumn<int>("content");
  QTest::addColumn<int>("visible");
  QTest::addColumn<int>("relative");
  QTest::addColumn<bool>("needed");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("position");
  // Content that just fits needs no bar, and the relative position of 700 is dropped because there
  // is nothing to scroll.
  QTest::newRow("fits: no bar, position 0") << 300 << 300 << 700 << false << 0 << 0;
  QTest::newRow("smaller: no bar") << 100 << 300 << 1000 << false << 0 << 0;
  QTest::newRow("top") << 1300 << 300 << 0 << true << 1000 << 0;
  QTest::newRow("half way") << 1300 << 300 << 500 << true << 1000 << 500;
  QTest::newRow("bottom") << 1300 << 300 << 1000 << true << 1000 << 1000;
  QTest::newRow("per mille of a new range") << 900 << 500 << 250 << true << 400 << 100;
}

void LineCountTest::AxisFromContent() {
  QFETCH(int, content);
  QFETCH(int, visible);
  QFETCH(int, relative);
  QFETCH(bool, needed);
  QFETCH(int, maximum);
  QFETCH(int, position);
  const ScrollAxis axis = ScrollAxisFor(content, visible, relative);
  QCOMPARE(axis.needed, needed);
  QCOMPARE(axis.maximum, maximum);
  // The page is the visible size in every row, also where no bar is needed.
  QCOMPARE(axis.page, visible);
  QCOMPARE(axis.position, position);
}

}  // namespace kestrune

// The macro creates the application object that the fonts and the widget need. The moc file is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(kestrune::LineCountTest)
#include "line_count_test.moc"
