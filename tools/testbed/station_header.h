#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "station_config.h"

namespace kestrune::testbed {

// The answer header a station sends, blank line included, exactly as it goes on the wire.
// "icy-metaint" is only announced when the client asked for metadata and the station
// interleaves it. An answer other than 200 carries a short HTML body after the header. `now` is the
// nginx dialect's Date.
std::string BuildStationHeader(const StationConfig& config, bool metadata_requested,
                               std::time_t now = 0);

// The page title nginx gives an answer with `status`; empty for a status the nginx dialect does
// not answer with (anything but a redirect).
std::string_view NginxPageTitle(int status);

// "StreamTitle='<title>';StreamUrl='<url>';" in the station's title encoding.
std::string BuildMetadataText(const StationConfig& config, std::string_view title);

// One metadata block: the length byte (text length in units of 16, rounded up) and the text
// padded with zero bytes. A text longer than 255 * 16 bytes is cut; an empty text gives the
// single byte 0.
std::string BuildMetadataBlock(std::string_view text);

// UTF-8 to Latin-1; characters beyond U+00FF (and broken sequences) become '?'.
std::string Utf8ToLatin1(std::string_view utf8);

}  // namespace kestrune::testbed
