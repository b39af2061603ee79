#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app_services.h"
#include "app/main_window.h"
#include "playback/gst_playback_pipeline.h"
#include "playback/playback_graph.h"
#include "scripted_prompter.h"

namespace kestrune {

// The settings file of a test, in a folder of its own.
inline std::filesystem::path SettingsIn(const QTemporaryDir& dir) {
  return std::filesystem::path(dir.filePath(QStringLiteral("settings.xml")).toStdString());
}

inline HttpTimeouts ShortTimeouts() {
  return HttpTimeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(3000)};
}

// A settings file that holds these stations, as (name, address) pairs.
inline void WriteSettings(const std::filesystem::path& path,
                          const std::vector<std::pair<std::string, std::string>>& stations) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<kestrune><version>1.8</version><id>KS-TESTBED-0001</id><stations>";
  for (const auto& [name, url] : stations) {
    xml += "<station><name>" + name + "</name><url>" + url + "</url></station>";
  }
  xml += "</stations><feeds/></kestrune>\n";
  QFile file(QString::fromStdString(path.string()));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(xml.data(), static_cast<qint64>(xml.size()));
}

}  // namespace kestrune
