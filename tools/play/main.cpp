// kestrune-play: plays a station in the terminal with the same stream session, player control
// and GStreamer pipeline as the desktop program, printing what the main window would show.

#include <gst/gst.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "platform/recording_message_target.h"
#include "playback/gst_playback_pipeline.h"
#include "playback/icy_source_element.h"
#include "playback/player.h"
#include "stream/player_progress.h"
#include "playback/stream_error.h"
#include "stream/chunk_pool.h"
#include "stream/icy_header.h"
#include "stream/icy_metadata.h"
#include "stream/reconnect_policy.h"
#include "stream/station_address.h"

namespace kestrune {
namespace {

constexpr const char* kUsage =
    "Usage: kestrune-play [--seconds N] ADDRESS\n"
    "       kestrune-play --probe ADDRESS\n"
    "\n"
    "Plays the internet-radio station at ADDRESS ([http[s]://]host[:port][/path]) through the\n"
    "audio sink (autoaudiosink, or the gst-launch description in KESTRUNE_AUDIO_SINK, e.g.\n"
    "\"fakesink sync=true\") and prints one line per change of what the player shows:\n"
    "  status: Connecting... | Buffering N% | Playing... | Reconnecting... (try N of 5) | Stopped\n"
    "  title: TEXT      the current stream title\n"
    "  header: TEXT     the status text of the station's response\n"
    "  format: NAME     what the audio turned out to be: mp3, aac, ogg-vorbis or ogg-opus\n"
    "A stream that drops while playing is reconnected (5 tries, 1, 2, 4 and 8 s apart) while\n"
    "the buffered audio plays on. Redirects (301, 302, 303, 307, 308, absolute or relative\n"
    "Location) are followed, at most 5 in a row, anew from ADDRESS on every reconnection; one\n"
    "that cannot be (no Location, a loop, a sixth) ends the session with 20. A failing session\n"
    "prints \"error: TEXT\" on standard error and exits with its result code (1 to 20; 22 when\n"
    "the audio cannot be played; 23 when the secure connection fails, 24 when the station's\n"
    "certificate is not trusted; 25, 26, 27 when no MP3, AAC or Ogg decoder is installed).\n"
    "After N seconds (--seconds, 0 to 86400), or on SIGINT or SIGTERM, it stops and exits 0.\n"
    "An address that cannot be split prints \"error: Can't parse the station URL!\" and exits 4.\n"
    "An https station's certificate (one a redirect leads to too) is verified against the\n"
    "system's trusted certificates and those of SSL_CERT_FILE/SSL_CERT_DIR.\n"
    "\n"
    "--probe reads the station's response header (of the answer the redirects lead to) and the\n"
    "first audio bytes, and prints status-code, plain-http, content-type, name, genre, bitrate,\n"
    "status-text and format (empty when no format was found), then exits 0 (or with the result\n"
    "code when the session fails before that header).\n"
    "\n"
    "It asks no station directory; the program kestrune chooses one with --directory\n"
    "(community, community=https://HOST[:PORT] or HOST[:PORT]) or KESTRUNE_DIRECTORY.\n";

// A day; longer runs are not what --seconds is for, and the deadline must stay representable.
constexpr double kMaxSeconds = 86400;

struct Options {
  bool probe = false;
  std::optional<double> seconds;
  std::string address;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else if (arg == "--probe") {
      options.probe = true;
    } else if (arg == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      const double value = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !std::isfinite(value) || value < 0 ||
          value > kMaxSeconds) {
        return std::nullopt;
      }
      options.seconds = value;
    } else if (!arg.empty() && arg[0] != '-' && options.address.empty()) {
      options.address = arg;
    } else {
      return std::nullopt;
    }
  }
  if (options.address.empty()) {
    return std::nullopt;
  }
  return options;
}

// SIGINT and SIGTERM arrive as a message, so the main loop ends the player as "Close" would.
class SignalThread {
 public:
  explicit SignalThread(MessageTarget& target) : target_(target) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGUSR1);
    // Blocked before any other thread starts, so every thread inherits the mask.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this] { Loop(); });
  }
  ~SignalThread() {
    done_.store(true);
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }
  SignalThread(const SignalThread&) = delete;
  SignalThread& operator=(const SignalThread&) = delete;

 private:
  void Loop() {
    for (;;) {
      int signal_number = 0;
      if (sigwait(&signals_, &signal_number) != 0 || done_.load()) {
        return;
      }
      if (signal_number != SIGUSR1) {
        target_.Post(Message{UM_QUIT_REQUESTED, signal_number, 0, nullptr});
      }
    }
  }

  MessageTarget& target_;
  sigset_t signals_{};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The main window's three lines, printed when they change.
class TerminalView final : public PlayerView {
 public:
  MessageTarget& Target() override { return target_; }
  bool IsMainPlayer() const override { return true; }
  void SetStatus(const SessionStatus& status) override { SetStatusText(StatusText(status)); }
  // A status the player has no phase for (the try being made).
  void SetStatusText(const std::string& text) { PrintChange("status", text, status_); }
  void SetSongLine(const std::string& text) override {
    // The window clears the song line while buffering; only titles are printed.
    if (!text.empty() && text != song_) {
      std::cout << "title: " << text << '\n';
    }
    song_ = text;
  }
  void SetMessageLine(const std::string&) override {}
  void ShowBox(const MessageBoxSpec&) override {}
  RecordingMessageTarget& recorder() { return target_; }

 private:
  static void PrintChange(const char* label, const std::string& text, std::string& last) {
    if (text != last) {
      std::cout << label << ": " << text << '\n';
      last = text;
    }
  }

  RecordingMessageTarget target_;
  std::string status_;
  std::string song_;
};

int Probe(const StationAddress& address) {
  RecordingMessageTarget target;
  StreamSession session;
  session.notify = &target;
  session.SetAddress(address);
  session.probe = true;
  session.probe_audio = true;
  const int code = ToCode(RunStreamSession(session));
  if (auto message = target.WaitFor(UM_STREAM_HEADER, std::chrono::milliseconds(0))) {
    const IcyHeader* header = message->PayloadAs<IcyHeader>();
    const auto text = [](const std::optional<std::string>& value) {
      return value.value_or(std::string());
    };
    std::cout << "status-code: " << header->status_code << '\n'
              << "plain-http: " << (header->is_plain_http ? 1 : 0) << '\n'
              << "content-type: " << text(header->content_type) << '\n'
              << "name: " << text(header->name) << '\n'
              << "genre: " << text(header->genre) << '\n'
              << "bitrate: " << header->bitrate << '\n'
              << "status-text: " << text(header->status_text) << '\n'
              << "format: " << CodecName(header->format) << '\n';
    return 0;
  }
  std::cerr << "error: " << StreamErrorText(code) << '\n';
  return code;
}

int Play(const StationAddress& address, std::optional<double> seconds) {
  TerminalView view;
  SignalThread signals(view.Target());
  Player player(GstGraphThread(), {});
  player.SetStation(address);

  view.SetStatus({SessionPhase::kConnecting});
  if (!player.StartPlayer(view)) {
    std::cerr << "error: Can't create a player thread!\n";
    return 1;
  }
  const auto deadline = seconds
                            ? std::chrono::steady_clock::now() +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(*seconds))
                            : std::chrono::steady_clock::time_point::max();
  IcyMetadata metadata;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      break;
    }
    const auto wait =
        std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::hours(1));
    std::optional<Message> message = view.recorder().Next(
        std::chrono::duration_cast<std::chrono::milliseconds>(wait) + std::chrono::milliseconds(1));
    if (!message) {
      continue;
    }
    if (message->id == UM_QUIT_REQUESTED) {
      player.StopPlayer(view);
      return 0;
    }
    if (message->id == UM_STREAM_FORMAT && player.IsFromCurrentSession(*message)) {
      std::cout << "format: " << CodecName(static_cast<AudioCodec>(message->wparam)) << '\n';
      continue;
    }
    if (message->id == UM_STREAM_HEADER) {
      if (const auto* header = message->PayloadAs<IcyHeader>()) {
        std::cout << "header: " << header->status_text.value_or(std::string()) << '\n';
      }
      continue;
    }
    if (message->id == UM_STREAM_ENDED && player.IsFromCurrentSession(*message)) {
      const int code = player.CollectEndedSession();
      if (code != 0) {
        std::cerr << "error: " << StreamErrorText(code) << '\n';
      }
      view.SetStatus({SessionPhase::kStopped});
      return code;
    }
    if (message->id == UM_PLAYER_PROGRESS && message->wparam == kProgressReconnecting &&
        player.IsFromCurrentSession(*message)) {
      // One line per try, so a log shows how the station came back (or did not).
      view.SetStatusText(std::string(kStatusReconnecting) + " (try " +
                         std::to_string(message->lparam) + " of " +
                         std::to_string(kReconnectTries) + ")");
      continue;
    }
    HandlePlayerMessage(player, view, metadata, *message);
  }
  player.StopPlayer(view);
  return 0;
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
  using namespace kestrune;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return 64;
  }
  const std::optional<StationAddress> address = SplitStationAddress(options->address);
  if (!address) {
    // What the main window says for the same address.
    std::cerr << "error: Can't parse the station URL!\n";
    return ToCode(StreamResult::kAddressConversion);
  }
  if (options->probe) {
    return Probe(*address);
  }
  GError* error = nullptr;
  if (!gst_init_check(&argc, &argv, &error)) {
    std::cerr << "error: GStreamer could not start: " << (error ? error->message : "") << '\n';
    if (error != nullptr) {
      g_error_free(error);
    }
    return 1;
  }
  if (!RegisterIcySourceElement()) {
    std::cerr << "error: the stream source element could not be registered\n";
    return 1;
  }
  return Play(*address, options->seconds);
}
