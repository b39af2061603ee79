#include "community_stand_in.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>

#include "ini_document.h"

namespace kestrune::testbed {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// As the real server's XML writer escapes an attribute: the five characters with a predefined
// entity and nothing else, so a control character, NUL, U+FFFE or U+FFFF goes out as it is,
// which XML does not allow.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// "{U+XXXX}" (four to six hex digits) in a catalogue text becomes that character in UTF-8, so the
// catalogue can hold what a station's owner may type into the real directory (control
// characters, NUL, U+FFFE) without those bytes in the file.
std::string Characters(std::string text) {
  for (std::size_t at = text.find("{U+"); at != std::string::npos; at = text.find("{U+", at + 1)) {
    const std::size_t end = text.find('}', at);
    const std::size_t digits = end == std::string::npos ? 0 : end - at - 3;
    if (digits < 4 || digits > 6 ||
        text.find_first_not_of("0123456789abcdefABCDEF", at + 3) != end) {
      continue;
    }
    const auto code =
        static_cast<std::uint32_t>(std::stoul(text.substr(at + 3, digits), nullptr, 16));
    std::string utf8;
    if (code < 0x80) {
      utf8 = std::string(1, static_cast<char>(code));
    } else if (code < 0x800) {
      utf8 = {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    } else if (code < 0x10000) {
      utf8 = {static_cast<char>(0xE0 | (code >> 12)),
              static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
              static_cast<char>(0x80 | (code & 0x3F))};
    } else {
      utf8 = {
          static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
          static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    }
    text.replace(at, end + 1 - at, utf8);
  }
  return text;
}

std::vector<std::string> SplitTags(std::string_view tags) {
  std::vector<std::string> split;
  while (!tags.empty()) {
    const std::size_t comma = tags.find(',');
    std::string tag = Lower(tags.substr(0, comma));
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    if (!tag.empty()) {
      split.push_back(std::move(tag));
    }
    tags = comma == std::string_view::npos ? std::string_view() : tags.substr(comma + 1);
  }
  return split;
}

std::string Replace(std::string text, std::string_view host, std::string_view tls_host) {
  for (const auto& [from, to] : {std::pair{std::string_view("{host}"), host},
                                 std::pair{std::string_view("{tls-host}"), tls_host}}) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

std::int64_t NumberParam(const HttpRequest& request, std::string_view name, std::int64_t fallback) {
  const std::optional<std::string> value = request.Param(name);
  if (!value || value->empty() ||
      !std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      value->size() > 9) {
    return fallback;
  }
  return std::stoll(*value);
}

// A station list's order (by name, letter case ignored, unless `order` is votes; most first with
// reverse=true), then its page (offset, limit), written out by `xml`.
template <typename Write>
std::string OrderAndPage(std::vector<const CommunityStandInStation*> found,
                         const HttpRequest& request, const Write& xml) {
  const bool reverse = request.Param("reverse") == "true";
  if (request.Param("order") == "votes") {
    std::stable_sort(found.begin(), found.end(), [&](const auto* a, const auto* b) {
      return reverse ? a->votes > b->votes : a->votes < b->votes;
    });
  } else {
    std::stable_sort(found.begin(), found.end(), [&](const auto* a, const auto* b) {
      return reverse ? Lower(a->name) > Lower(b->name) : Lower(a->name) < Lower(b->name);
    });
  }
  const auto offset = static_cast<std::size_t>(NumberParam(request, "offset", 0));
  const auto limit = static_cast<std::size_t>(NumberParam(request, "limit", 100000));
  std::string inner;
  for (std::size_t i = offset; i < found.size() && i - offset < limit; ++i) {
    inner += xml(*found[i]);
  }
  return inner;
}

HttpResponse Xml(const std::string& inner) {
  HttpResponse response;
  response.content_type = "application/xml";
  response.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result>\n" + inner + "</result>\n";
  return response;
}

}  // namespace

std::unique_ptr<CommunityStandIn> CommunityStandIn::Make(std::string_view catalogue,
                                                         std::string* error) {
  const IniDocument document = ParseIni(catalogue);
  if (!document) {
    if (error != nullptr) {
      *error = "line " + std::to_string(document.error_line) + ": " + document.error;
    }
    return nullptr;
  }
  std::vector<CommunityStandInStation> stations;
  for (const IniSection& section : document.sections) {
    if (section.name != "station") {
      continue;
    }
    const auto text = [&](std::string_view key) {
      const std::string* value = section.Find(key);
      return value != nullptr ? *value : std::string();
    };
    const auto number = [&](std::string_view key) -> std::int64_t {
      const std::string value = text(key);
      return !value.empty() && value.size() < 12 &&
                     std::all_of(value.begin(), value.end(),
                                 [](char c) { return c >= '0' && c <= '9'; })
                 ? std::stoll(value)
                 : 0;
    };
    CommunityStandInStation station;
    station.uuid = text("uuid");
    station.name = Characters(text("name"));
    station.url = text("url");
    station.url_resolved =
        section.Find("url_resolved") != nullptr ? text("url_resolved") : station.url;
    station.tags = Characters(text("tags"));
    station.homepage = text("homepage");
    station.codec = text("codec");
    station.bitrate = number("bitrate");
    station.hls = text("hls") == "1";
    station.votes = number("votes");
    station.last_check_ok = text("lastcheckok") == "1";
    stations.push_back(std::move(station));
  }
  return std::unique_ptr<CommunityStandIn>(new CommunityStandIn(std::move(stations)));
}

HttpResponse CommunityStandIn::Answer(std::string_view path, const HttpRequest& request,
                                      std::string_view host, std::string_view tls_host) {
  const auto station_xml = [&](const CommunityStandInStation& station) {
    std::string xml = "<station";
    const auto attribute = [&xml](std::string_view name, const std::string& value) {
      xml += " " + std::string(name) + "=\"" + Escape(value) + "\"";
    };
    attribute("stationuuid", station.uuid);
    attribute("name", station.name);
    attribute("url", Replace(station.url, host, tls_host));
    attribute("url_resolved", Replace(station.url_resolved, host, tls_host));
    attribute("homepage", station.homepage);
    attribute("tags", station.tags);
    // In the real server's order; it writes `hls` on every station, 0 or 1.
    attribute("votes", std::to_string(station.votes));
    attribute("codec", station.codec);
    attribute("bitrate", std::to_string(station.bitrate));
    attribute("hls", station.hls ? "1" : "0");
    attribute("lastcheckok", station.last_check_ok ? "1" : "0");
    return xml + "/>\n";
  };

  if (path == "stations/search") {
    const std::string name = Lower(request.Param("name").value_or(""));
    const std::string tag = Lower(request.Param("tag").value_or(""));
    const std::string codec = Lower(request.Param("codec").value_or(""));
    const bool hide_broken = request.Param("hidebroken") == "true";
    std::vector<const CommunityStandInStation*> found;
    for (const CommunityStandInStation& station : stations_) {
      const std::vector<std::string> tags = SplitTags(station.tags);
      if ((name.empty() || Lower(station.name).find(name) != std::string::npos) &&
          (tag.empty() ||
           std::any_of(tags.begin(), tags.end(),
                       [&](const std::string& t) { return t.find(tag) != std::string::npos; })) &&
          (codec.empty() || Lower(station.codec) == codec) &&
          (!hide_broken || station.last_check_ok)) {
        found.push_back(&station);
      }
    }
    return Xml(OrderAndPage(std::move(found), request, station_xml));
  }
  if (path == "tags") {
    const bool hide_broken = request.Param("hidebroken") == "true";
    std::map<std::string, std::int64_t> counts;
    for (const CommunityStandInStation& station : stations_) {
      if (!hide_broken || station.last_check_ok) {
        for (const std::string& tag : SplitTags(station.tags)) {
          ++counts[tag];
        }
      }
    }
    std::vector<std::pair<std::string, std::int64_t>> tags(counts.begin(), counts.end());
    if (request.Param("order") == "stationcount") {
      const bool most_first = request.Param("reverse") == "true";
      std::stable_sort(tags.begin(), tags.end(), [&](const auto& a, const auto& b) {
        return most_first ? a.second > b.second : a.second < b.second;
      });
    }
    const auto limit = static_cast<std::size_t>(NumberParam(request, "limit", 100000));
    std::string inner;
    for (std::size_t i = 0; i < tags.size() && i < limit; ++i) {
      inner += "<tag name=\"" + Escape(tags[i].first) + "\" stationcount=\"" +
               std::to_string(tags[i].second) + "\"/>\n";
    }
    return Xml(inner);
  }
  if (path == "stations/byurl") {
    // The real server's query: Url=:url, or :url as one item of a comma-separated Url. Only the
    // address the station was submitted with counts, never the one its check resolved.
    const std::optional<std::string> url = request.Param("url");
    const bool hide_broken = request.Param("hidebroken") == "true";
    std::vector<const CommunityStandInStation*> found;
    for (const CommunityStandInStation& station : stations_) {
      const std::string listed = Replace(station.url, host, tls_host);
      if (url &&
          (listed == *url || listed.find("," + *url + ",") != std::string::npos ||
           listed.starts_with(*url + ",") || listed.ends_with("," + *url)) &&
          (!hide_broken || station.last_check_ok)) {
        found.push_back(&station);
      }
    }
    return Xml(OrderAndPage(std::move(found), request, station_xml));
  }
  if (path == "stations/byuuid") {
    // StationUuid IN (the comma-separated ids, trimmed and in small letters), in the table's
    // order.
    std::vector<std::string> uuids;
    for (std::string& uuid : SplitTags(request.Param("uuids").value_or(""))) {
      uuids.push_back(std::move(uuid));
    }
    std::string inner;
    for (const CommunityStandInStation& station : stations_) {
      if (std::find(uuids.begin(), uuids.end(), Lower(station.uuid)) != uuids.end()) {
        inner += station_xml(station);
      }
    }
    return Xml(inner);
  }
  if (path.starts_with("url/")) {
    // Exactly one station with that id, or 404 with nothing in it.
    const std::string_view uuid = path.substr(4);
    const auto same = [&](const CommunityStandInStation& station) { return station.uuid == uuid; };
    if (std::count_if(stations_.begin(), stations_.end(), same) != 1) {
      return NotFoundResponse();
    }
    const std::size_t i = static_cast<std::size_t>(
        std::find_if(stations_.begin(), stations_.end(), same) - stations_.begin());
    {
      std::lock_guard lock(mutex_);
      ++clicks_[i];
    }
    const CommunityStandInStation& station = stations_[i];
    return Xml("<status ok=\"" + std::string(station.last_check_ok ? "true" : "false") +
               "\" message=\"retrieved station url\" stationuuid=\"" + Escape(station.uuid) +
               "\" name=\"" + Escape(station.name) + "\" url=\"" +
               Escape(Replace(station.url_resolved, host, tls_host)) + "\"/>\n");
  }
  return NotFoundResponse();
}

std::int64_t CommunityStandIn::Clicks(std::string_view uuid) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < stations_.size(); ++i) {
    if (stations_[i].uuid == uuid) {
      return clicks_[i];
    }
  }
  return 0;
}

}  // namespace kestrune::testbed
