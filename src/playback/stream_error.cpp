#include "playback/stream_error.h"

#include <array>
#include <string_view>

#include "stream/stream_result.h"

namespace kestrune {
namespace {

struct ErrorRow {
  std::string_view text;
  std::string_view caption;
  BoxIcon icon;
};

// Indexed by stream result code; row 0 and row 10 are not boxes.
constexpr std::array<ErrorRow, 21> kErrorRows = {{
    {"", "", BoxIcon::kError},
    {"Can't resolve the host address!", "Error", BoxIcon::kError},
    {"Can't establish a connection to the host!", "Error", BoxIcon::kError},
    {"Can't send a request to the host!", "Error", BoxIcon::kError},
    {"Can't convert the address to a multibyte string!", "Error", BoxIcon::kError},
    {"Socket error during receiving!", "Error", BoxIcon::kError},
    {"The connection has been closed!", "Connection", BoxIcon::kInformation},
    {"Can't create an ICY header object!", "Error", BoxIcon::kError},
    {"Can't allocate memory for the receive buffer!", "Error", BoxIcon::kError},
    {"Bad ICY request!", "Error", BoxIcon::kError},
    {"Service unavailable", "", BoxIcon::kError},
    {"ICY resource not found!", "Error", BoxIcon::kError},
    {"ICY error!", "Error", BoxIcon::kError},
    {"Can't allocate memory for the chunk buffer!", "Error", BoxIcon::kError},
    {"Can't allocate memory for the metadata buffer!", "Error", BoxIcon::kError},
    {"Can't create an ICY MetaData object!", "Error", BoxIcon::kError},
    {"Can't create synchronizing events for the playing thread!", "Error", BoxIcon::kError},
    {"Can't create the playing thread!", "Error", BoxIcon::kError},
    {"Can't create the chunks pool!", "Error", BoxIcon::kError},
    {"Unsupported audio format!", "Error", BoxIcon::kError},
    {"This station is temporarily available on another URL!", "Error", BoxIcon::kError},
}};

// Codes this program added to the table; 21 stays free and shows as an unknown code.
struct AddedRow {
  StreamResult result;
  ErrorRow row;
};
constexpr std::array<AddedRow, 6> kAddedRows = {{
    {StreamResult::kPlaybackFailed, {"The audio could not be played!", "Error", BoxIcon::kError}},
    {StreamResult::kSecureChannelFailed,
     {"Can't establish a secure connection to the host!", "Error", BoxIcon::kError}},
    {StreamResult::kCertificateUntrusted,
     {"The station's certificate can't be trusted!", "Error", BoxIcon::kError}},
    {StreamResult::kNoMp3Decoder,
     {"No MP3 decoder is installed! Install the package gstreamer1.0-plugins-good.", "Error",
      BoxIcon::kError}},
    {StreamResult::kNoAacDecoder,
     {"No AAC decoder is installed! Install the package gstreamer1.0-libav.", "Error",
      BoxIcon::kError}},
    {StreamResult::kNoOggDecoder,
     {"No Ogg Vorbis or Opus decoder is installed! Install the package "
      "gstreamer1.0-plugins-base.",
      "Error", BoxIcon::kError}},
}};

constexpr int kMessageLineCode = 10;

}  // namespace

StreamErrorReport DescribeStreamError(int code) {
  StreamErrorReport report;
  if (code == 0) {
    return report;
  }
  if (code == kMessageLineCode) {
    report.kind = StreamErrorReport::Kind::kMessageLine;
    report.message_line = std::string(kErrorRows[kMessageLineCode].text);
    return report;
  }
  report.kind = StreamErrorReport::Kind::kBox;
  const ErrorRow* row = nullptr;
  if (code > 0 && code < static_cast<int>(kErrorRows.size())) {
    row = &kErrorRows[static_cast<std::size_t>(code)];
  } else {
    for (const AddedRow& added : kAddedRows) {
      if (ToCode(added.result) == code) {
        row = &added.row;
      }
    }
  }
  if (row != nullptr) {
    report.box = {std::string(row->text), std::string(row->caption), row->icon, BoxButtons::kOk};
  } else {
    report.box = {"Error code: " + std::to_string(code), "Error", BoxIcon::kError, BoxButtons::kOk};
  }
  return report;
}

std::string StreamErrorText(int code) {
  const StreamErrorReport report = DescribeStreamError(code);
  switch (report.kind) {
    case StreamErrorReport::Kind::kNothing:
      return {};
    case StreamErrorReport::Kind::kMessageLine:
      return report.message_line;
    case StreamErrorReport::Kind::kBox:
      return report.box.text;
  }
  return {};
}

}  // namespace kestrune
