#include "testbed_config.h"

#include <charconv>
#include <functional>
#include <map>

#include "embedded_data.h"
#include "ini_document.h"
#include "kestrune/build_config.h"
#include "station_header.h"

namespace kestrune::testbed {
namespace {

template <typename T>
bool ParseNumber(const std::string& text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseFlag(const std::string& text, bool& out) {
  if (text == "1" || text == "yes" || text == "true") {
    out = true;
    return true;
  }
  if (text == "0" || text == "no" || text == "false") {
    out = false;
    return true;
  }
  return false;
}

using Setter = std::function<bool(StationConfig&, const std::string&)>;

template <typename T>
Setter Number(T StationConfig::*field) {
  return [field](StationConfig& s, const std::string& v) { return ParseNumber(v, s.*field); };
}
template <typename T>
Setter AudioNumber(T AudioFormat::*field) {
  return [field](StationConfig& s, const std::string& v) { return ParseNumber(v, s.audio.*field); };
}
Setter Text(std::string StationConfig::*field) {
  return [field](StationConfig& s, const std::string& v) {
    s.*field = v;
    return true;
  };
}
Setter Flag(bool StationConfig::*field) {
  return [field](StationConfig& s, const std::string& v) { return ParseFlag(v, s.*field); };
}

const std::map<std::string, Setter, std::less<>>& StationSetters() {
  static const std::map<std::string, Setter, std::less<>> setters = {
      {"prefix", Flag(&StationConfig::path_is_prefix)},
      {"dialect",
       [](StationConfig& s, const std::string& v) {
         if (v != "icy" && v != "http" && v != "nginx") {
           return false;
         }
         s.dialect = v == "icy" ? Dialect::kIcy : v == "http" ? Dialect::kHttp : Dialect::kNginx;
         return true;
       }},
      {"status", Number(&StationConfig::status)},
      {"reason", Text(&StationConfig::reason)},
      {"location", Text(&StationConfig::location)},
      {"content_type",
       [](StationConfig& s, const std::string& v) {
         s.content_type_line = v == "none"    ? ContentTypeLine::kAbsent
                               : v == "empty" ? ContentTypeLine::kEmpty
                               : v == "blank" ? ContentTypeLine::kBlank
                                              : ContentTypeLine::kNormal;
         s.content_type = v;
         return !v.empty();
       }},
      {"name", Text(&StationConfig::name)},
      {"genre", Text(&StationConfig::genre)},
      {"url", Text(&StationConfig::url)},
      {"notice1", Text(&StationConfig::notice1)},
      {"notice2", Text(&StationConfig::notice2)},
      {"public", Flag(&StationConfig::is_public)},
      {"ice_audio_info", Flag(&StationConfig::ice_audio_info)},
      {"header",
       [](StationConfig& s, const std::string& v) {
         s.extra_headers.push_back(v);
         return true;
       }},
      {"notice_padding", Number(&StationConfig::notice_padding)},
      {"lf_only", Flag(&StationConfig::lf_only)},
      {"split_header_at", Number(&StationConfig::split_header_at)},
      {"split_pause_ms", Number(&StationConfig::split_pause_ms)},
      {"tone", AudioNumber(&AudioFormat::tone_hz)},
      {"sample_rate", AudioNumber(&AudioFormat::sample_rate)},
      {"channels", AudioNumber(&AudioFormat::channels)},
      {"bitrate", AudioNumber(&AudioFormat::bitrate_kbps)},
      {"codec",
       [](StationConfig& s, const std::string& v) {
         std::optional<Codec> codec = ParseCodec(v);
         s.audio.codec = codec.value_or(Codec::kMp3);
         return codec.has_value();
       }},
      {"start_mid_stream", Flag(&StationConfig::start_mid_stream)},
      {"not_audio", Flag(&StationConfig::not_audio)},
      {"metaint", Number(&StationConfig::metaint)},
      {"title",
       [](StationConfig& s, const std::string& v) {
         s.titles.push_back(v);
         return true;
       }},
      {"stream_url", Text(&StationConfig::stream_url)},
      {"title_seconds", Number(&StationConfig::title_seconds)},
      {"title_encoding",
       [](StationConfig& s, const std::string& v) {
         s.latin1_titles = v == "latin1";
         return v == "latin1" || v == "utf-8";
       }},
      {"split_meta_length", Flag(&StationConfig::split_meta_length)},
      {"metadata_header", Text(&StationConfig::metadata_header)},
      {"burst", Number(&StationConfig::burst_bytes)},
      {"garbage", Number(&StationConfig::garbage_bytes)},
      {"body_prefix", Text(&StationConfig::body_prefix)},
      {"close_after", Number(&StationConfig::close_after)},
      {"reset_on_close", Flag(&StationConfig::reset_on_close)},
      {"answers", Number(&StationConfig::answers)},
      {"stall_after_header", Flag(&StationConfig::stall_after_header)},
      {"stall_at", Number(&StationConfig::stall_at)},
      {"stall_seconds", Number(&StationConfig::stall_seconds)},
      {"never_answer", Flag(&StationConfig::never_answer)},
  };
  return setters;
}

std::string LineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

const StationConfig* TestBedConfig::FindStation(std::string_view path) const {
  const StationConfig* best = nullptr;
  for (const StationConfig& station : stations) {
    if (!station.path_is_prefix && station.path == path) {
      return &station;
    }
    if (station.path_is_prefix && path.starts_with(station.path) &&
        (best == nullptr || station.path.size() > best->path.size())) {
      best = &station;
    }
  }
  return best;
}

std::string PathOfAddress(std::string_view address) {
  std::size_t scheme = address.find("//");
  std::size_t host = scheme == std::string_view::npos ? 0 : scheme + 2;
  std::size_t slash = address.find('/', host);
  return slash == std::string_view::npos ? "/" : std::string(address.substr(slash));
}

ConfigResult ParseTestBedConfig(std::string_view text) {
  ConfigResult result;
  TestBedConfig& config = result.config;
  config.catalogue_text = std::string(EmbeddedFile("catalogue.ini"));
  config.community_catalogue_text = std::string(EmbeddedFile("community.ini"));
  IniDocument doc = ParseIni(text);
  if (!doc) {
    result.error = LineError(doc.error_line, doc.error);
    return result;
  }
  for (const IniSection& section : doc.sections) {
    if (section.name.empty()) {
      if (!section.entries.empty()) {
        result.error = LineError(section.entries.front().line, "entry outside a section");
        return result;
      }
      continue;
    }
    if (section.name == "server") {
      for (const IniEntry& entry : section.entries) {
        bool ok = true;
        if (entry.key == "bind") {
          config.bind_address = entry.value;
        } else if (entry.key == "port") {
          ok = ParseNumber(entry.value, config.port);
        } else if (entry.key == "tls_port") {
          ok = ParseNumber(entry.value, config.tls_port);
        } else if (entry.key == "directory") {
          config.directory_path = entry.value;
        } else if (entry.key == "feeds") {
          config.feeds_path = entry.value;
        } else {
          ok = false;
        }
        if (!ok) {
          result.error = LineError(entry.line, "bad server setting \"" + entry.key + "\"");
          return result;
        }
      }
      continue;
    }
    if (section.name != "station") {
      result.error = LineError(section.line, "unknown section \"" + section.name + "\"");
      return result;
    }
    StationConfig station;
    station.path = section.argument;
    for (const IniEntry& entry : section.entries) {
      if (entry.key == "default_station") {
        std::size_t index = 0;
        if (!ParseNumber(entry.value, index) || index < 1 ||
            index > std::size(build_config::kDefaultStations)) {
          result.error = LineError(entry.line, "default_station must be 1 to 4");
          return result;
        }
        station.path = PathOfAddress(build_config::kDefaultStations[index - 1].url);
        continue;
      }
      auto setter = StationSetters().find(entry.key);
      if (setter == StationSetters().end()) {
        result.error = LineError(entry.line, "unknown station setting \"" + entry.key + "\"");
        return result;
      }
      if (!setter->second(station, entry.value)) {
        result.error = LineError(entry.line, "bad value for \"" + entry.key + "\"");
        return result;
      }
    }
    if (station.path.empty() || station.path.front() != '/') {
      result.error = LineError(section.line, "a station needs a path starting with '/'");
      return result;
    }
    if (station.dialect == Dialect::kNginx && NginxPageTitle(station.status).empty()) {
      result.error =
          LineError(section.line, "dialect=nginx needs status 301, 302, 303, 307 or 308");
      return result;
    }
    config.stations.push_back(std::move(station));
  }
  return result;
}

TestBedConfig DefaultTestBedConfig() {
  ConfigResult result = ParseTestBedConfig(EmbeddedFile("default.ini"));
  // The built-in file is part of the build and covered by the tests; an error here is a bug
  // there, and an empty configuration still lets the caller see that nothing is served.
  return result ? result.config : TestBedConfig{};
}

TestBedConfig PlayAtOnceTestBedConfig() {
  TestBedConfig config = DefaultTestBedConfig();
  config.port = 0;
  for (StationConfig& station : config.stations) {
    if (!station.not_audio) {  // those have nothing to play, and their pace is their point
      station.burst_bytes = 160000;
    }
  }
  return config;
}

}  // namespace kestrune::testbed
