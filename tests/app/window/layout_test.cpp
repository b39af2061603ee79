// The main window's geometry as pure functions, with the numbers of 240 x 320, 480 x 640 and
// 640 x 480 screens worked out by hand from the layout rules.

#include <QTest>

#include <string>
#include <vector>

#include "app/kit/platform_kind.h"
#include "app/program.h"
#include "app/window/main_layout.h"

// Checks font sizes, control rectangles, glyph outlines, screen choice, platform names and
// command-line parsing without opening a window. Fonts and Layout run once for each row their
// _data partners add, while the other tests walk local case tables or compare directly. A table
// row and its QFETCH calls must agree in column name and type. FontHeights and MainLayout travel
// through those columns, so they are declared as metatypes here, at global scope, before use. No
// state is shared between tests, so their order is free.
Q_DECLARE_METATYPE(kestrune::FontHeights)
Q_DECLARE_METATYPE(kestrune::MainLayout)

namespace kestrune {

class LayoutTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void Fonts_data();
  void Fonts();
  void Layout_data();
  void Layout();
  void ExactFit();
  void ClientTooLowForTheList();
  void ListLineHeightFromMetrics();
  void Glyphs();
  void ItemRects();
  void DeviceScreen();
  void PlatformKinds();
  void Options();
  void ToolkitOptionsArePassedOver();
};

// Status, song and list heights grow with the smaller screen side S as 14, 13 and 12 parts of 240,
// rounded to nearest: 768 gives 44.8, 41.6 and 38.4, hence 45, 42 and 38. The message height stays
// 22, and a side of 0 gives the 240 values. The item heights fit twice the list height less one,
// but at least 28: 24 gives 47, while 12 would give only 23.
void LayoutTest::Fonts_data() {
  QTest::addColumn<int>("smaller_side");
  QTest::addColumn<FontHeights>("heights");
  QTest::addColumn<int>("item_height");
  QTest::newRow("240") << 240 << FontHeights{14, 13, 12, 22, 12} << 28;
  QTest::newRow("480") << 480 << FontHeights{28, 26, 24, 22, 24} << 47;
  QTest::newRow("unknown screen") << 0 << FontHeights{14, 13, 12, 22, 12} << 28;
  QTest::newRow("768") << 768 << FontHeights{45, 42, 38, 22, 38} << 75;
}

void LayoutTest::Fonts() {
  QFETCH(int, smaller_side);
  QFETCH(FontHeights, heights);
  QFETCH(int, item_height);
  const FontHeights got = FontHeightsFor(smaller_side);
  QCOMPARE(got.status, heights.status);
  QCOMPARE(got.song, heights.song);
  QCOMPARE(got.list, heights.list);
  QCOMPARE(got.message, heights.message);
  QCOMPARE(got.soft_key, heights.soft_key);
  QCOMPARE(ListItemHeight(got.list), item_height);
}

void LayoutTest::Layout_data() {
  QTest::addColumn<QSize>("client");
  QTest::addColumn<int>("song_height");
  QTest::addColumn<int>("list_line");
  QTest::addColumn<MainLayout>("expected");

  // QRect takes x, y, width and height. The logo box is W/3 by H/2, so the logo ends at 86 + 74 =
  // 160, half of 320. The banner box beside it is H/5 = 64 high, which puts a 42 high banner at
  // (64 - 42) / 2 = 11.
  MainLayout small;
  small.logo = QRect(0, 86, 80, 74);      // bottom-aligned at full box width
  small.banner = QRect(80, 11, 160, 42);  // full box width, centred vertically
  small.player_panel = QRect(82, 82, 156, 76);
  small.list_panel = QRect(2, 182, 236, 136);
  small.play_button = QRect(85, 85, 70, 70);
  small.status_line = QRect(160, 85, 75, 35);
  small.song_line = QRect(160, 120, 75, 39);  // 40 rounded down to 3 lines of 13
  small.message_line = QRect(5, 158, 230, 22);
  small.favorites_list = QRect(3, 186, 234, 120);  // 131 rounded down to 8 lines of 15
  small.up_arrow = QRect(225, 186, 10, 8);
  // The down arrow is placed from the client's bottom edge, not from the rounded list: 320 - 7 - 8
  // = 305. In the 480x640 row that is 640 - 7 - 16 = 617, just below a list that ends at 616.
  small.down_arrow = QRect(225, 305, 10, 8);
  QTest::newRow("240x320") << QSize(240, 320) << 13 << 15 << small;

  // Twice the size does not mean twice the lines: the margins stay fixed, so the list has 320 - 29
  // = 291 pixels, which hold 9 lines of 30, or 270.
  MainLayout portrait;
  portrait.logo = QRect(0, 171, 160, 149);
  portrait.banner = QRect(160, 22, 320, 84);
  portrait.player_panel = QRect(162, 162, 316, 156);
  portrait.list_panel = QRect(2, 342, 476, 296);
  portrait.play_button = QRect(165, 165, 150, 150);
  portrait.status_line = QRect(320, 165, 155, 75);
  portrait.song_line = QRect(320, 240, 155, 78);
  portrait.message_line = QRect(5, 318, 470, 22);
  portrait.favorites_list = QRect(3, 346, 474, 270);
  portrait.up_arrow = QRect(455, 346, 20, 16);
  portrait.down_arrow = QRect(455, 617, 20, 16);
  QTest::newRow("480x640") << QSize(480, 640) << 26 << 30 << portrait;

  // Here the banner is limited by height. Its box is 640 * 2 / 3 = 426 wide, so it starts at 213 +
  // (426 - 361) / 2 = 245. The song line has the 60 pixels from 180 to 240 and keeps 2 lines of
  // 26.
  MainLayout landscape;
  landscape.logo = QRect(0, 41, 213, 199);
  landscape.banner = QRect(245, 0, 361, 96);  // full box height, centred horizontally
  landscape.player_panel = QRect(215, 122, 423, 116);
  landscape.list_panel = QRect(2, 262, 636, 216);
  landscape.play_button = QRect(218, 125, 110, 110);
  landscape.status_line = QRect(333, 125, 302, 55);
  landscape.song_line = QRect(333, 180, 302, 52);
  landscape.message_line = QRect(5, 238, 630, 22);
  landscape.favorites_list = QRect(3, 266, 634, 210);
  landscape.up_arrow = QRect(615, 266, 20, 16);
  landscape.down_arrow = QRect(615, 457, 20, 16);
  QTest::newRow("640x480") << QSize(640, 480) << 26 << 30 << landscape;
}

void LayoutTest::Layout() {
  QFETCH(QSize, client);
  QFETCH(int, song_height);
  QFETCH(int, list_line);
  QFETCH(MainLayout, expected);
  LayoutInput input;
  input.client = client;
  input.screen = client;
  input.logo = kLogoSize;
  input.banner = kBannerSize;
  input.song_line_height = song_height;
  input.list_line_height = list_line;
  const MainLayout got = ComputeMainLayout(input);
  QCOMPARE(got.logo, expected.logo);
  QCOMPARE(got.banner, expected.banner);
  QCOMPARE(got.player_panel, expected.player_panel);
  QCOMPARE(got.list_panel, expected.list_panel);
  QCOMPARE(got.play_button, expected.play_button);
  QCOMPARE(got.status_line, expected.status_line);
  QCOMPARE(got.song_line, expected.song_line);
  QCOMPARE(got.message_line, expected.message_line);
  QCOMPARE(got.favorites_list, expected.favorites_list);
  QCOMPARE(got.up_arrow, expected.up_arrow);
  QCOMPARE(got.down_arrow, expected.down_arrow);

  // Without images nothing is fitted; everything else stays where it was.
  input.logo.reset();
  input.banner.reset();
  const MainLayout bare = ComputeMainLayout(input);
  QVERIFY(!bare.logo);
  QVERIFY(!bare.banner);
  QCOMPARE(bare.favorites_list, expected.favorites_list);
}

// Boxes follow from the client: a logo gets W/3 by H/2, a banner 2W/3 by H/5. For the 303 wide
// client the banner box starts at 101 and is 202 wide, so the 200 wide image moves in by 1 to 102.
// The logo's spare pixel halves to 0, leaving it at the left edge.
void LayoutTest::ExactFit() {
  struct Case {
    const char* name;
    QSize client;
    QSize image;
    bool banner;
    QRect expected;
  };
  const Case cases[] = {
      // Box 200 x 100 for an image of aspect 200: full box width and height.
      {"logo", QSize(600, 200), QSize(200, 100), false, QRect(0, 0, 200, 100)},
      {"banner", QSize(300, 500), QSize(200, 100), true, QRect(100, 0, 200, 100)},
      // One pixel wider than the image needs: drawn at full height, centred.
      {"logo, wider box", QSize(603, 200), QSize(200, 100), false, QRect(0, 0, 200, 100)},
      {"banner, wider box", QSize(303, 500), QSize(200, 100), true, QRect(102, 0, 200, 100)},
      // An image with no height is not drawn rather than divided by.
      {"logo, empty image", QSize(600, 200), QSize(200, 0), false, QRect()},
      {"banner, sliver image", QSize(300, 500), QSize(0, 100), true, QRect()},
  };
  for (const Case& c : cases) {
    const std::optional<QRect> got =
        c.banner ? FitBanner(c.client, c.image) : FitLogo(c.client, c.image);
    // A default QRect in the table stands for "no rectangle", so the result must be empty rather
    // than hold a null rectangle.
    if (c.expected.isNull()) {
      QVERIFY2(!got, c.name);
    } else {
      QVERIFY2(got.has_value(), c.name);
      QCOMPARE(*got, c.expected);
    }
  }
}

void LayoutTest::ClientTooLowForTheList() {
  struct Case {
    int height;
    int list_height;
  };
  // H/2 - 29 is -4, 0 and -19: the remainder keeps its sign, so the list gets 0 or less.
  const Case cases[] = {{50, 0}, {58, 0}, {20, -15}, {90, 15}};
  // The height is the remainder of H/2 - 29 by 15 taken off: 90 gives 16 - 1 = 15, and 20 gives
  // -19 + 4 = -15. A floored remainder would give -30 there.
  for (const Case& c : cases) {
    LayoutInput input;
    input.client = QSize(240, c.height);
    input.screen = QSize(240, 320);
    input.list_line_height = 15;
    QCOMPARE(ComputeMainLayout(input).favorites_list.height(), c.list_height);
  }
}

// Both metric rows fit first plus second less third plus fourth: 28 + 6 - 4 + 2 = 32. Without
// metrics the font height passed alongside is the line height.
void LayoutTest::ListLineHeightFromMetrics() {
  QCOMPARE(ListLineHeight(ListFontMetrics{15, 3, 3, 0}, 12), 15);
  QCOMPARE(ListLineHeight(ListFontMetrics{28, 6, 4, 2}, 24), 32);
  QCOMPARE(ListLineHeight(std::nullopt, 12), 12);
}

void LayoutTest::Glyphs() {
  // The left edge is at 70 / 3 = 23 and the top at 70 / 4 = 17, mirrored to 53 at the bottom. The
  // square uses the same 17 pixel inset: 70 - 2 * 17 = 36.
  QCOMPARE(PlayTriangle(QSize(70, 70)), QPolygon({QPoint(23, 17), QPoint(23, 53), QPoint(53, 35)}));
  QCOMPARE(StopSquare(QSize(70, 70)), QRect(17, 17, 36, 36));
  QCOMPARE(PlayTriangle(QSize(150, 150)),
           QPolygon({QPoint(50, 37), QPoint(50, 113), QPoint(114, 75)}));
  // True points the arrow up, with its tip at y = 0, and false points it down. The far corners lie
  // on the full width and height, not one pixel inside.
  QCOMPARE(ArrowTriangle(QSize(10, 8), true),
           QPolygon({QPoint(0, 8), QPoint(5, 0), QPoint(10, 8)}));
  QCOMPARE(ArrowTriangle(QSize(20, 16), false),
           QPolygon({QPoint(0, 0), QPoint(20, 0), QPoint(10, 16)}));
}

void LayoutTest::ItemRects() {
  const QRect item(0, 28, 234, 28);
  QCOMPARE(ItemMarkRect(item), QRect(2, 30, 26, 26));
  // The text starts 30 pixels in and stops S/24 + 1 short of the right edge.
  QCOMPARE(ItemTextRect(item, QSize(240, 320)), QRect(30, 28, 193, 28));
  // S is the smaller side, 480, so the right margin is 480 / 24 + 1 = 21 and the width 474 - 30 -
  // 21 = 423.
  QCOMPARE(ItemTextRect(QRect(0, 0, 474, 47), QSize(640, 480)), QRect(30, 0, 423, 47));
}

// The result is a 3:4 portrait screen of at most 480 x 640. A height of 728 allows 728 * 3 / 4 =
// 546, and 546 * 3 / 4 = 409.5 is cut to 409. In the last case the width limits: 300 * 4 / 3 =
// 400.
void LayoutTest::DeviceScreen() {
  QCOMPARE(DeviceScreenFor(QSize(1920, 1080)), QSize(480, 640));
  QCOMPARE(DeviceScreenFor(QSize(1366, 728)), QSize(409, 546));
  QCOMPARE(DeviceScreenFor(QSize(300, 1000)), QSize(300, 400));
}

void LayoutTest::PlatformKinds() {
  struct Case {
    const char* text;
    PlatformKind kind;
  };
  // A null name counts as Pocket PC but an empty one does not, and names match by exact case.
  const Case cases[] = {
      {nullptr, PlatformKind::kPocketPc},
      {"PocketPC", PlatformKind::kPocketPc},
      {"SmartPhone", PlatformKind::kSmartphone},
      {"Smartphone", PlatformKind::kOther},
      {"", PlatformKind::kOther},
      {"Linux", PlatformKind::kOther},
  };
  for (const Case& c : cases) {
    QCOMPARE(PlatformKindFrom(c.text), c.kind);
  }
}

void LayoutTest::Options() {
  struct Case {
    std::vector<const char*> args;
    bool valid;
    std::optional<std::filesystem::path> settings;
    bool help = false;
    bool version = false;
  };
  // Whatever follows --settings is its value, even "--version", but it may be neither missing nor
  // empty, and the option may not be given twice. Toolkit options are refused here, so they have
  // to be removed before parsing.
  const Case cases[] = {
      {{"kestrune"}, true, std::nullopt},
      {{"kestrune", "--settings", "/tmp/s.xml"}, true, std::filesystem::path("/tmp/s.xml")},
      {{"kestrune", "--settings"}, false, std::nullopt},
      {{"kestrune", "--settings", ""}, false, std::nullopt},
      {{"kestrune", "--settings", "a", "--settings", "b"}, false, std::nullopt},
      {{"kestrune", "extra"}, false, std::nullopt},
      {{"kestrune", "--help"}, true, std::nullopt, true},
      {{"kestrune", "-h"}, true, std::nullopt, true},
      {{"kestrune", "--version"}, true, std::nullopt, false, true},
      {{"kestrune", "--settings", "--version"}, true, std::filesystem::path("--version")},
      {{"kestrune", "-version"}, false, std::nullopt},
      {{"kestrune", "-platform", "offscreen", "--version"}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Unlike main's argv, this array has no null pointer after the last argument, so the parser
    // must stop by the count.
    const auto got = ParseProgramOptions(static_cast<int>(c.args.size()), c.args.data());
    QCOMPARE(got.has_value(), c.valid);
    if (got) {
      QCOMPARE(got->settings, c.settings);
      QCOMPARE(got->help, c.help);
      QCOMPARE(got->version, c.version);
    }
  }
}

// The toolkit's options and their values are passed over in either spelling; the program's own
// and unknown ones stay.
void LayoutTest::ToolkitOptionsArePassedOver() {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> kept;
  };
  // Names match whole, so "-platforms" stays along with its "x". A value joined by "=" goes with
  // its option, "-reverse" takes none, and "-display" is dropped even with no value after it. The
  // first argument is the program's name and stays, even when it reads "-style".
  const Case cases[] = {
      {{"kestrune", "-platform", "offscreen", "--version"}, {"kestrune", "--version"}},
      {{"kestrune", "--platform", "xcb", "-style=fusion", "-reverse"}, {"kestrune"}},
      {{"kestrune", "-qmljsdebugger=port:1", "--settings", "s.xml"},
       {"kestrune", "--settings", "s.xml"}},
      {{"kestrune", "-platforms", "x", "--setings"}, {"kestrune", "-platforms", "x", "--setings"}},
      {{"kestrune", "-display"}, {"kestrune"}},
      {{"-style", "--help"}, {"-style", "--help"}},
  };
  for (const Case& c : cases) {
    const std::vector<const char*> got =
        WithoutToolkitOptions(static_cast<int>(c.args.size()), c.args.data());
    // Copied into strings so that the text is compared; the raw pointers would compare by address.
    QCOMPARE(std::vector<std::string>(got.begin(), got.end()), c.kept);
  }
}

}  // namespace kestrune

// This main creates only a core application, so the tests need no display.
QTEST_GUILESS_MAIN(kestrune::LayoutTest)
#include "layout_test.moc"
