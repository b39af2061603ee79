/*
 * Collects what the identity request says about this machine: a serial stamped from the local
 * clock, fixed distributor and platform texts, the program version and the kernel release.
 * ReadDeviceInfo joins the pieces, while FallbackSerial and OsTextFromRelease depend on their
 * arguments alone.
 */
#include "directory/device_info.h"

#include <sys/utsname.h>

#include <array>
#include <cstdio>

#include "kestrune/build_config.h"

namespace kestrune {
namespace {

constexpr std::size_t kSerialLimit = 63;

}  // namespace

std::string FallbackSerial(const std::tm& local_time) {
  std::array<char, 64> text{};
  // tm counts years from 1900 and months from 0, so tm_year 124, tm_mon 2, day 7, 14:05 gives
  // "NA202403071405".
  std::snprintf(text.data(), text.size(), "NA%04d%02d%02d%02d%02d", local_time.tm_year + 1900,
                local_time.tm_mon + 1, local_time.tm_mday, local_time.tm_hour, local_time.tm_min);
  return text.data();
}

DeviceSerial ReadDeviceSerial() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  DeviceSerial serial;
  serial.text = FallbackSerial(local).substr(0, kSerialLimit);
  return serial;
}

std::string OsTextFromRelease(std::string_view release) {
  std::array<long, 3> numbers{};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (pos >= release.size() || release[pos] < '0' || release[pos] > '9') {
      if (i == 0) {
        return {};
      }
      break;
    }
    long value = 0;
    while (pos < release.size() && release[pos] >= '0' && release[pos] <= '9') {
      // Once value reaches 100000000 further digits are dropped, so it peaks at 999999999 and fits
      // a 32-bit long; pos still passes the whole run, so the dot after it is found.
      value = value < 100000000 ? value * 10 + (release[pos] - '0') : value;
      ++pos;
    }
    numbers[i] = value;
    if (pos >= release.size() || release[pos] != '.') {
      break;
    }
    ++pos;
  }
  std::array<char, 96> text{};
  std::snprintf(text.data(), text.size(), "Linux_v%ld.%ld.%ld", numbers[0], numbers[1], numbers[2]);
  return text.data();
}

std::string OperatingSystemText() {
  utsname name{};
  if (uname(&name) != 0) {
    return {};
  }
  return OsTextFromRelease(name.release);
}

DeviceInfo ReadDeviceInfo() {
  DeviceInfo info;
  info.serial = ReadDeviceSerial().text;
  info.version = build_config::kProgramVersion;
  info.distributor = "cab";
  info.platform = "winmo";
  info.os_text = OperatingSystemText();
  return info;
}

}  // namespace kestrune
