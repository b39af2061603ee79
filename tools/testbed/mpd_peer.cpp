#include "mpd_peer.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "loopback_client.h"

namespace kestrune::testbed {
namespace {

using std::chrono::milliseconds;

// mpd reads its database, starts its outputs and scans the songs within this time even on a
// loaded machine.
constexpr milliseconds kStartLimit(30000);

void AppendSyncSafe(std::string& out, std::size_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) {
    out.push_back(static_cast<char>((value >> shift) & 0x7F));
  }
}

}  // namespace

std::string Id3TitleTag(std::string_view title) {
  std::string frame = "TIT2";
  AppendSyncSafe(frame, title.size() + 1);
  frame += std::string("\0\0\x03", 3);  // no flags; UTF-8
  frame += title;
  std::string tag = "ID3";
  tag += std::string("\x04\0\0", 3);  // version 2.4.0, no flags
  AppendSyncSafe(tag, frame.size());
  return tag + frame;
}

bool MpdPeer::Available() {
  return ::access(std::string(kBinary).c_str(), X_OK) == 0;
}

std::string MpdPeer::StreamUrl() const {
  return "http://127.0.0.1:" + std::to_string(stream_port_) + "/";
}

MpdPeer::StartResult MpdPeer::Start(const AudioFormat& audio,
                                    const std::vector<std::string>& titles, std::string* error) {
  std::string ignored;
  if (error == nullptr) {
    error = &ignored;
  }
  if (!Available()) {
    *error = std::string(kBinary) + " is not installed (apt-get install mpd)";
    return StartResult::kMissing;
  }
  if (titles.empty()) {
    *error = "mpd needs at least one song";
    return StartResult::kFailed;
  }
  stop_.Reset();
  const std::vector<std::uint16_t> ports = FreeLoopbackPorts(2);
  if (ports.size() != 2 || !dir_.Make("kestrune-mpd-")) {
    *error = "cannot find ports or a folder for mpd";
    return StartResult::kFailed;
  }
  control_port_ = ports[0];
  stream_port_ = ports[1];
  const std::filesystem::path config = dir_.Path() / "mpd.conf";
  // --no-daemon keeps it our child; --stderr sends its log to the log file as well.
  if (!WriteSongs(audio, titles, error) || !WriteConfig(error) ||
      !daemon_.Start(std::string(kBinary), {"--no-daemon", "--stderr", config.string()},
                     dir_.Path() / "mpd.out", error) ||
      !daemon_.WaitForPort(control_port_, "mpd", kStartLimit, stop_, error) ||
      !WaitForSongs(titles.size(), error) ||
      !Command({"clear", "add \"\"", "repeat 1", "random 0", "single 0", "play 0"}, error) ||
      !daemon_.WaitForPort(stream_port_, "mpd's httpd output", kStartLimit, stop_, error)) {
    Stop();
    return StartResult::kFailed;
  }
  return StartResult::kStarted;
}

bool MpdPeer::WriteSongs(const AudioFormat& audio, const std::vector<std::string>& titles,
                         std::string* error) {
  std::shared_ptr<const FrameLoop> loop = EncodeMp3Loop(audio, error);
  if (!loop) {
    return false;
  }
  const std::filesystem::path music = dir_.Path() / "music";
  std::error_code failed;
  std::filesystem::create_directory(music, failed);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    // Named so that the database lists them in the order of the titles.
    char name[32];
    std::snprintf(name, sizeof name, "%03zu.mp3", i);
    std::ofstream out(music / name, std::ios::binary);
    out << Id3TitleTag(titles[i]) << loop->bytes;
    out.close();
    if (!out) {
      *error = "cannot write the songs for mpd";
      return false;
    }
  }
  return !failed;
}

bool MpdPeer::WriteConfig(std::string* error) {
  const std::string dir = dir_.Path().string();
  std::ofstream out(dir_.Path() / "mpd.conf");
  // Everything in the private folder; both ports on loopback only; no zeroconf announcement and
  // no network input, so the daemon reaches nothing beyond this machine.
  out << "music_directory \"" << dir << "/music\"\n"
      << "db_file \"" << dir << "/database\"\n"
      << "playlist_directory \"" << dir << "\"\n"
      << "bind_to_address \"127.0.0.1\"\n"
      << "port \"" << control_port_ << "\"\n"
      << "zeroconf_enabled \"no\"\n"
      << "auto_update \"no\"\n"
      << "input {\n  plugin \"curl\"\n  enabled \"no\"\n}\n"
      << "audio_output {\n"
      << "  type \"httpd\"\n"
      << "  name \"Kestrune MPD Peer\"\n"
      << "  encoder \"lame\"\n"
      << "  bind_to_address \"127.0.0.1\"\n"
      << "  port \"" << stream_port_ << "\"\n"
      << "  bitrate \"128\"\n"
      << "  format \"44100:16:2\"\n"
      << "}\n";
  out.close();
  if (!out) {
    *error = "cannot write the mpd configuration";
    return false;
  }
  return true;
}

bool MpdPeer::Command(const std::vector<std::string>& commands, std::string* error) {
  // One connection per list: "close" makes the daemon hang up, which ends the read.
  std::string request = "command_list_ok_begin\n";
  for (const std::string& command : commands) {
    request += command + "\n";
  }
  request += "command_list_end\nclose\n";
  const std::string answer = FetchRaw(control_port_, request, 1 << 16);
  if (answer.rfind("OK MPD ", 0) != 0 || answer.find("\nACK ") != std::string::npos ||
      answer.size() < 3 || answer.compare(answer.size() - 3, 3, "OK\n") != 0) {
    *error = "mpd refused \"" + commands.front() + "...\": " + answer + daemon_.LogTail();
    return false;
  }
  return true;
}

bool MpdPeer::WaitForSongs(std::size_t count, std::string* error) {
  // With no database file, mpd scans the music folder by itself right after it starts; "stats"
  // counts the songs scanned so far.
  const std::string want = "\nsongs: " + std::to_string(count) + "\n";
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  std::string answer;
  while (std::chrono::steady_clock::now() < deadline) {
    answer = FetchRaw(control_port_, "stats\nclose\n", 1 << 16);
    if (answer.find(want) != std::string::npos) {
      return true;
    }
    if (!daemon_.Running() || stop_.Wait(milliseconds(50))) {
      break;
    }
  }
  *error =
      "mpd did not find its " + std::to_string(count) + " songs: " + answer + daemon_.LogTail();
  return false;
}

bool MpdPeer::NextSong(std::string* error) {
  return Command({"next"}, error);
}

void MpdPeer::Stop() {
  stop_.Signal();
  daemon_.Stop();
  dir_.Remove();
}

}  // namespace kestrune::testbed
