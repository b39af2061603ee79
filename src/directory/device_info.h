#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace kestrune {

// What the identity request tells the directory about this installation.
struct DeviceInfo {
  std::string serial;
  std::string version;      // "1.8"
  std::string distributor;  // "cab"
  std::string platform;     // "winmo"
  std::string os_text;      // "Linux_v%d.%d.%d"; empty when the version cannot be read
};

struct DeviceSerial {
  std::string text;
  bool from_telephony = false;
};

// "NA" and the local date and time to the minute: "NA%04d%02d%02d%02d%02d".
std::string FallbackSerial(const std::tm& local_time);

// A desktop has no telephony serial, so this is always the fallback for the current local time.
DeviceSerial ReadDeviceSerial();

// "Linux_v%d.%d.%d" from the leading numbers of a kernel release such as "6.1.0-18-amd64";
// missing numbers count as 0. Empty when the release does not begin with a digit.
std::string OsTextFromRelease(std::string_view release);

// The operating-system text of the running kernel (uname()); empty when it cannot be read.
std::string OperatingSystemText();

// Everything above, with the program's version, distributor and platform texts. Any thread.
DeviceInfo ReadDeviceInfo();

}  // namespace kestrune
