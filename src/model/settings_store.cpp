/*
 * Moves AppSettings to and from an XML file. Loading reads the bytes, converts them to UTF-8,
 * parses them and fills the settings child by child, matching child names without regard to ASCII
 * case. Saving builds the whole text in memory before it goes to WriteFileAtomically(). A file
 * that is there but cannot be loaded gets a state different from a missing one, so a caller can
 * move it aside with KeepUnreadableSettings() before a later save takes its place.
 */
#include "model/settings_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "kestrune/build_config.h"
#include "model/station_text.h"
#include "model/xml_document.h"
#include "platform/atomic_file.h"
#include "platform/text_convert.h"

namespace kestrune {
namespace {

constexpr std::string_view kRootName = "kestrune";
// Written last, and only once a first start's picks were taken, so every other file stays as it
// was; every build reads past an element it does not know.
constexpr std::string_view kFirstPicksName = "firstpicks";
constexpr std::string_view kFirstPicksTaken = "taken";

bool NameIs(const XmlElement& element, std::string_view name) {
  return EqualsIgnoreAsciiCase(element.Name(), name);
}

// A station element: children with known names, the later of two equal names counting.
StationFields ReadStation(const XmlElement& station) {
  StationFields fields;
  // These four need converting, so they are collected as texts and turned into numbers and a flag
  // once all children have been read. That way a repeated element is converted from its last text
  // alone.
  OptionalText bitrate, reliability, rating, server;
  struct Slot {
    std::string_view name;
    OptionalText* target;
  };
  const Slot slots[] = {
      {"name", &fields.name}, {"url", &fields.url},          {"genre", &fields.genre},
      {"web", &fields.web},   {"phone", &fields.phone},      {"email", &fields.email},
      {"bitrate", &bitrate},  {"reliability", &reliability}, {"rating", &rating},
      {"server", &server},    {"codec", &fields.codec},      {"stationuuid", &fields.uuid},
  };
  for (const XmlElement& child : station.Children()) {
    for (const Slot& slot : slots) {
      if (NameIs(child, slot.name)) {
        *slot.target = child.Text();
      }
    }
  }
  fields.bitrate = TextToNumber(bitrate);
  fields.reliability = TextToNumber(reliability);
  fields.rating = TextToNumber(rating);
  fields.shoutcast = IsShoutcastServer(server);
  // As they are written: an empty one is none.
  for (OptionalText* text : {&fields.codec, &fields.uuid}) {
    // This matches WriteStation(), which leaves out an empty codec or uuid, so loading and saving
    // agree on what counts as none.
    if (*text && (*text)->empty()) {
      text->reset();
    }
  }
  return fields;
}

void ReadFeed(AppSettings& settings, const XmlElement& feed) {
  OptionalText name, url;
  for (const XmlElement& child : feed.Children()) {
    if (NameIs(child, "name")) {
      name = child.Text();
    } else if (NameIs(child, "url")) {
      url = child.Text();
    }
  }
  // Called even when no address was found: AddFeed() then ignores the entry, so such a feed is
  // gone after the next save.
  settings.AddFeed(name, url);
}

void AppendTextChild(XmlElement& parent, std::string_view name, std::string_view text) {
  parent.AppendChild(name).SetText(text);
}

void WriteStation(XmlElement& stations, const StationRecord& record) {
  XmlElement station = stations.AppendChild("station");
  // Absent texts are written as empty elements, so each station starts with the same ten children
  // in the same order, and just the last two are optional.
  const auto text = [](const OptionalText& value) { return value.value_or(std::string()); };
  AppendTextChild(station, "name", text(record.name()));
  AppendTextChild(station, "url", text(record.url()));
  AppendTextChild(station, "genre", text(record.genre()));
  AppendTextChild(station, "web", text(record.web()));
  AppendTextChild(station, "phone", text(record.phone()));
  AppendTextChild(station, "email", text(record.email()));
  AppendTextChild(station, "bitrate", NumberToText(record.bitrate()));
  AppendTextChild(station, "reliability", NumberToText(record.reliability()));
  AppendTextChild(station, "rating", NumberToText(record.rating()));
  AppendTextChild(station, "server", record.shoutcast() ? "SHOUTcast" : "");
  // Only where a directory named one, so the file stays as it was for everybody else; every
  // build reads past a child it does not know.
  if (record.codec() && !record.codec()->empty()) {
    AppendTextChild(station, "codec", *record.codec());
  }
  if (record.uuid() && !record.uuid()->empty()) {
    AppendTextChild(station, "stationuuid", *record.uuid());
  }
}

}  // namespace

// Answers from the settings alone and has the shape SettingsToXml() needs for its getter, so it
// serves for a save that must not ask the directory.
std::optional<std::string> HeldIdentity(AppSettings& settings) {
  return settings.Identity();
}

// Both failures are found before the loop, so a false result leaves the settings untouched. On
// success nothing is cleared first: stations and feeds are added to what the settings already
// hold, so a fresh object is needed to get just the file's contents.
bool LoadSettingsFromText(AppSettings& settings, std::string_view bytes) {
  XmlDocument document;
  if (!document.Load(NetworkToUtf8(bytes))) {
    return false;
  }
  // If several elements carry the root name, the first one counts and the others are not read.
  const std::vector<XmlElement> roots = document.ElementsByTagName(kRootName);
  if (roots.empty()) {
    return false;
  }
  for (const XmlElement& child : roots.front().Children()) {
    if (NameIs(child, "id")) {
      settings.SetIdentity(child.Text());
    } else if (NameIs(child, "stations")) {
      for (const XmlElement& station : child.Children()) {
        settings.Add(ReadStation(station));
      }
    } else if (NameIs(child, "lastnews")) {
      settings.SetLastNews(child.Text());
    } else if (NameIs(child, "podcast")) {
      for (const XmlElement& feed : child.Children()) {
        ReadFeed(settings, feed);
      }
    } else if (NameIs(child, kFirstPicksName) &&
               EqualsIgnoreAsciiCase(TrimBlanks(child.Text()), kFirstPicksTaken)) {
      settings.MarkFirstPicksTaken();
    }
  }
  return true;
}

SettingsFileState LoadSettingsFile(AppSettings& settings, const std::filesystem::path& path) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    struct stat info {};
    // lstat() looks at the path itself, not at a link's target, so a dangling symbolic link counts
    // as unreadable, not missing. ENOTDIR covers a path that runs through a plain file. Other
    // errors, such as a denied directory, also give kUnreadable, because the file may well exist.
    // errno is read just after lstat() has failed, when it is meaningful.
    const bool absent = ::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
    return absent ? SettingsFileState::kMissing : SettingsFileState::kUnreadable;
  }
  return LoadSettingsFromText(settings, *bytes) ? SettingsFileState::kLoaded
                                                : SettingsFileState::kUnreadable;
}

bool LoadSettings(AppSettings& settings, const std::filesystem::path& path) {
  return LoadSettingsFile(settings, path) == SettingsFileState::kLoaded;
}

KeptFile KeepUnreadableSettings(const std::filesystem::path& path,
                                std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  char stamp[32] = "";
  // If the local time cannot be worked out, the stamp stays empty and the name ends in
  // ".unreadable-"; the numbering below still tells copies apart.
  if (::localtime_r(&seconds, &local) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  }
  const std::string base = path.filename().string() + ".unreadable-" + stamp;
  // Enough tries for any number of copies kept within one second.
  for (int copy = 1; copy <= 1000; ++copy) {
    // The first try uses the plain name and later ones add a number from 2 up: "x.unreadable-"
    // with its stamp, then the same with "-2", "-3" and so on to "-1000".
    const std::filesystem::path kept =
        path.parent_path() / (copy == 1 ? base : base + "-" + std::to_string(copy));
    switch (RenameWithoutReplacing(path, kept)) {
      case RenameOutcome::kRenamed:
        return {KeptFile::kKept, kept};
      case RenameOutcome::kTargetExists:
        // This continues the for loop, not the switch: a taken name leads to the next number,
        // while the other outcomes return at once.
        continue;
      case RenameOutcome::kSourceMissing:
        return {KeptFile::kNothingThere, {}};
      case RenameOutcome::kFailed:
        return {KeptFile::kFailed, {}};
    }
  }
  return {KeptFile::kFailed, {}};
}

// Replaces the favorites but appends the feeds, so a second call on the same settings would list
// the default feeds twice. The identity, the last news and the first-picks mark are not touched.
void ApplyDefaultSettings(AppSettings& settings) {
  settings.ClearFavorites();
  for (const auto& station : build_config::kDefaultStations) {
    StationFields fields;
    fields.name = station.name;
    fields.url = station.url;
    fields.genre = "Unknown";
    fields.shoutcast = true;
    settings.Add(std::move(fields));
  }
  for (const auto& feed : build_config::kDefaultFeeds) {
    settings.AddFeed(std::string(feed.name), std::string(feed.url));
  }
}

std::string SettingsToXml(AppSettings& settings, const IdentityGetter& identity) {
  XmlDocument document;
  XmlElement root = document.CreateRoot(kRootName);
  // The sections are created up front, which fixes their order in the file whatever the order they
  // are filled in.
  XmlElement version = root.AppendChild("version");
  XmlElement id = root.AppendChild("id");
  XmlElement stations = root.AppendChild("stations");
  XmlElement last_news = root.AppendChild("lastnews");
  XmlElement podcast = root.AppendChild("podcast");

  version.SetText(build_config::kProgramVersion);
  // Without a getter, or when the getter has no identity to give, the element is still written,
  // but empty.
  id.SetText(identity ? identity(settings).value_or(std::string()) : std::string());
  for (std::uint32_t i = 0; i < settings.Count(); ++i) {
    WriteStation(stations, *settings.At(i));
  }
  last_news.SetText(settings.LastNews().value_or(std::string()));

  const std::vector<FeedRecord> feeds = settings.Feeds();
  for (const FeedRecord& feed : feeds) {
    XmlElement element = podcast.AppendChild("feed");
    AppendTextChild(element, "name", feed.name);
    AppendTextChild(element, "url", feed.address);
  }
  if (feeds.empty()) {
    // The element was created early to hold its place among the sections, so it has to be taken
    // out again when there is no feed to put in it.
    root.RemoveChild(podcast);
  }
  if (settings.FirstPicksTaken()) {
    AppendTextChild(root, kFirstPicksName, kFirstPicksTaken);
  }
  return document.ToString();
}

bool SaveSettings(AppSettings& settings, const std::filesystem::path& path,
                  const IdentityGetter& identity) {
  // The text is finished before the disk is touched, so the getter has already run if creating the
  // directory or writing fails.
  const std::string text = SettingsToXml(settings, identity);
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // A directory that already exists sets no error, so this stops just when the path could not be
    // made; a bare file name skips the step altogether.
    if (error) {
      return false;
    }
  }
  return WriteFileAtomically(path, text);
}

}  // namespace kestrune
