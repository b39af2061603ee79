#include "playback/stream_error.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(StreamErrorTest, TableOfTexts) {
  using Kind = StreamErrorReport::Kind;
  struct Case {
    int code;
    const char* text;
    const char* caption;
    BoxIcon icon;
  };
  const Case boxes[] = {
      {1, "Can't resolve the host address!", "Error", BoxIcon::kError},
      {2, "Can't establish a connection to the host!", "Error", BoxIcon::kError},
      {3, "Can't send a request to the host!", "Error", BoxIcon::kError},
      {4, "Can't convert the address to a multibyte string!", "Error", BoxIcon::kError},
      {5, "Socket error during receiving!", "Error", BoxIcon::kError},
      {6, "The connection has been closed!", "Connection", BoxIcon::kInformation},
      {7, "Can't create an ICY header object!", "Error", BoxIcon::kError},
      {8, "Can't allocate memory for the receive buffer!", "Error", BoxIcon::kError},
      {9, "Bad ICY request!", "Error", BoxIcon::kError},
      {11, "ICY resource not found!", "Error", BoxIcon::kError},
      {12, "ICY error!", "Error", BoxIcon::kError},
      {13, "Can't allocate memory for the chunk buffer!", "Error", BoxIcon::kError},
      {14, "Can't allocate memory for the metadata buffer!", "Error", BoxIcon::kError},
      {15, "Can't create an ICY MetaData object!", "Error", BoxIcon::kError},
      {16, "Can't create synchronizing events for the playing thread!", "Error", BoxIcon::kError},
      {17, "Can't create the playing thread!", "Error", BoxIcon::kError},
      {18, "Can't create the chunks pool!", "Error", BoxIcon::kError},
      {19, "Unsupported audio format!", "Error", BoxIcon::kError},
      {20, "This station is temporarily available on another URL!", "Error", BoxIcon::kError},
      {21, "Error code: 21", "Error", BoxIcon::kError},
      {22, "The audio could not be played!", "Error", BoxIcon::kError},
      {23, "Can't establish a secure connection to the host!", "Error", BoxIcon::kError},
      {24, "The station's certificate can't be trusted!", "Error", BoxIcon::kError},
      {25, "No MP3 decoder is installed! Install the package gstreamer1.0-plugins-good.", "Error",
       BoxIcon::kError},
      {26, "No AAC decoder is installed! Install the package gstreamer1.0-libav.", "Error",
       BoxIcon::kError},
      {27,
       "No Ogg Vorbis or Opus decoder is installed! Install the package "
       "gstreamer1.0-plugins-base.",
       "Error", BoxIcon::kError},
      {28, "Error code: 28", "Error", BoxIcon::kError},
      {-3, "Error code: -3", "Error", BoxIcon::kError},
  };
  for (const Case& c : boxes) {
    const StreamErrorReport report = DescribeStreamError(c.code);
    EXPECT_EQ(report.kind, Kind::kBox) << c.code;
    EXPECT_EQ(report.box, (MessageBoxSpec{c.text, c.caption, c.icon, BoxButtons::kOk})) << c.code;
    EXPECT_EQ(StreamErrorText(c.code), c.text);
  }
  EXPECT_EQ(DescribeStreamError(0).kind, Kind::kNothing);
  EXPECT_EQ(StreamErrorText(0), "");
  const StreamErrorReport unavailable = DescribeStreamError(10);
  EXPECT_EQ(unavailable.kind, Kind::kMessageLine);
  EXPECT_EQ(unavailable.message_line, "Service unavailable");
  EXPECT_EQ(StreamErrorText(10), "Service unavailable");
}

}  // namespace
}  // namespace kestrune
