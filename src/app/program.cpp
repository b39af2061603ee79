/*
 * Takes the program from its command line to the event loop. The arguments are parsed twice: first
 * with the toolkit's options filtered out, so that help, version and mistakes are answered without
 * a display, then again on what QApplication leaves. After that come the media framework, the HTTP
 * client, the single-instance claim, the station directory, the services and the window, each step
 * returning an exit code if the run can't go on. The objects are locals of RunKestrune, so they
 * are destroyed in reverse order when the event loop ends.
 */
#include "app/program.h"

#include <gst/gst.h>

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/dbus_inhibit_backend.h"
#include "app/desktop/mpris_service.h"
#include "app/desktop/single_instance.h"
#include "app/desktop/termination_signals.h"
#include "app/kestrune_app.h"
#include "app/kit/message_box_prompter.h"
#include "app/kit/platform_kind.h"
#include "app/services/app_services.h"
#include "app/window/main_window.h"
#include "app/window/window_ids.h"
#include "directory/directory_choice.h"
#include "directory/directory_client.h"
#include "kestrune/build_config.h"
#include "platform/paths.h"
#include "playback/gst_playback_pipeline.h"
#include "playback/icy_source_element.h"
#include "playback/playback_volume.h"

namespace kestrune {
namespace {

// The media framework: GStreamer with the program's own source element.
bool InitializeMedia(int& argc, char**& argv) {
  GError* error = nullptr;
  // Unlike gst_init, this reports a failure instead of ending the process, so the caller can show
  // a box. GStreamer's own options don't get this far: the parse before refuses, say,
  // --gst-debug=3.
  if (!gst_init_check(&argc, &argv, &error)) {
    g_clear_error(&error);
    return false;
  }
  return RegisterIcySourceElement();
}

// Help and version need neither the display nor the media framework; true when one was asked.
bool AnswerInformationRequest(const ProgramOptions& options) {
  // Help wins when both were asked for.
  if (options.help) {
    std::fputs(kProgramUsage, stdout);
    return true;
  }
  if (options.version) {
    std::printf("%s\n", ProgramVersionLine().c_str());
    return true;
  }
  return false;
}

// The toolkit's own options (QGuiApplication, QApplication and the X11 platform), which the
// application object takes out; with a value they take the next argument, or "=value".
bool IsToolkitOption(std::string_view arg, bool& takes_value) {
  static constexpr std::string_view kWithValue[] = {"platform",
                                                    "platformpluginpath",
                                                    "platformtheme",
                                                    "plugin",
                                                    "qwindowgeometry",
                                                    "qwindowicon",
                                                    "qwindowtitle",
                                                    "geometry",
                                                    "title",
                                                    "icon",
                                                    "session",
                                                    "display",
                                                    "name",
                                                    "visual",
                                                    "style",
                                                    "stylesheet"};
  static constexpr std::string_view kFlags[] = {"reverse",     "nograb",      "dograb",
                                                "widgetcount", "testability", "sync"};
  // A lone "-" is too short to be an option; it stays with the program's arguments, whose parser
  // refuses it.
  if (arg.size() < 2 || arg[0] != '-') {
    return false;
  }
  arg.remove_prefix(arg.starts_with("--") ? 2 : 1);  // the toolkit takes either
  if (arg.starts_with("qmljsdebugger=")) {
    takes_value = false;
    return true;
  }
  const std::size_t equals = arg.find('=');
  // For "-style=fusion" the name is "style" and the value is already there, so nothing more is
  // skipped. For "-platform xcb" there is no equals sign: the name is the whole word and the next
  // argument belongs to it.
  const std::string_view name = arg.substr(0, equals);
  for (const std::string_view option : kWithValue) {
    if (name == option) {
      takes_value = equals == std::string_view::npos;
      return true;
    }
  }
  for (const std::string_view option : kFlags) {
    // Flags are compared whole, not by name, so "-sync=1" is no toolkit option and goes on to the
    // program's own parser.
    if (arg == option) {
      takes_value = false;
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<const char*> WithoutToolkitOptions(int argc, const char* const* argv) {
  // Holds pointers into argv, not copies, so argv has to outlive the result.
  std::vector<const char*> kept;
  for (int i = 0; i < argc; ++i) {
    bool takes_value = false;
    // Argument 0 is the program's name and is kept unseen, as ParseProgramOptions starts at 1.
    // "kestrune -platform xcb --help" becomes "kestrune --help". A value missing at the end only
    // moves i past argc, which ends the loop.
    if (i > 0 && IsToolkitOption(argv[i], takes_value)) {
      i += takes_value ? 1 : 0;
      continue;
    }
    kept.push_back(argv[i]);
  }
  return kept;
}

std::optional<ProgramOptions> ParseProgramOptions(int argc, const char* const* argv) {
  ProgramOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--settings" && i + 1 < argc && argv[i + 1][0] != '\0' && !options.settings) {
      // The condition only looks at the next argument; it is taken here. A missing, empty or
      // second value fails the condition and ends in the refusal below. A value may start with a
      // dash: "--settings --help" names a file "--help".
      options.settings = std::filesystem::path(argv[++i]);
    } else if (arg == "--directory" && i + 1 < argc && !options.directory &&
               argv[i + 1][0] != '\0' && ParseDirectoryChoice(argv[i + 1])) {
      // The text is kept, not the parsed choice; RunKestrune passes it through DirectorySetting
      // and parses the outcome again.
      options.directory = std::string(argv[++i]);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

std::string ProgramVersionLine() {
  return std::string("Kestrune ") + build_config::kProgramVersion;
}

namespace {

// Started from a terminal with no desktop session, the desktop platforms would abort the program
// (and dump its core) inside the application object; a plain word and a failure do better. Other
// platforms (offscreen, a frame buffer) are chosen on purpose and left to say for themselves.
bool DisplayReachable(int argc, const char* const* argv) {
  std::string platform;
  if (const char* chosen = std::getenv("QT_QPA_PLATFORM")) {
    platform = chosen;
  }
  // The command line overrides the environment, and the last -platform wins. The bound leaves out
  // an option with no value after it.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      platform = argv[i + 1];
    }
  }
  // No platform named counts as a desktop one, since the toolkit then picks its default. The
  // prefixes also cover variants such as "wayland-egl".
  const bool desktop_platform =
      platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as not set.
    return value != nullptr && value[0] != '\0';
  };
  return !desktop_platform || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

void NameTheApplication() {
  QGuiApplication::setApplicationDisplayName(QString::fromUtf8(text::kWindowTitle));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(build_config::kProgramVersion));
}

int RunKestrune(int argc, char** argv) {
  // Before the application object, which needs a display (without one it aborts): --help,
  // --version and a mistyped option are answered here, the toolkit's own options passed over.
  {
    // The filtered list and its parse live only in this block; later code uses the options parsed
    // after QApplication.
    const std::vector<const char*> own = WithoutToolkitOptions(argc, argv);
    const auto early = ParseProgramOptions(static_cast<int>(own.size()), own.data());
    if (!early) {
      std::fputs(kProgramUsage, stderr);
      return 2;
    }
    if (AnswerInformationRequest(*early)) {
      return 0;
    }
    if (!DisplayReachable(argc, argv)) {
      std::fputs(kNoDisplay, stderr);
      return 1;
    }
  }
  // QApplication keeps a reference to argc and uses argv for its whole life; both are this
  // function's parameters and outlast it.
  QApplication application(argc, argv);  // takes out its own options
  NameTheApplication();
  // QApplication has shortened argc and argv by now. An option that IsToolkitOption passed over
  // but QApplication left in place is refused here.
  const std::optional<ProgramOptions> options = ParseProgramOptions(argc, argv);
  if (!options) {
    std::fputs(kProgramUsage, stderr);
    return 2;
  }
  if (AnswerInformationRequest(*options)) {
    return 0;
  }
  // Needs the application object, and has no owner until the main window exists, so the start-up
  // failures below show boxes of their own.
  MessageBoxPrompter prompter;
  if (!InitializeMedia(argc, argv)) {
    prompter.Show({"Can't initialize COM!", "COM", BoxIcon::kError, BoxButtons::kOk});
    return 0;
  }
  if (!InitializeHttpClient()) {
    prompter.Show({"The Windows Sockets library can't be initialized!", "Error", BoxIcon::kError,
                   BoxButtons::kOk});
    return 0;
  }

  SingleInstance instance(SingleInstance::ServerName(QString::fromUtf8(text::kClassName)));
  // Claimed before the services are built, so a second copy leaves without setting up its own
  // services on the settings file.
  if (!instance.Claim()) {
    return 0;
  }

  const std::string directory = DirectorySetting(options->directory);
  // A --directory value was checked while parsing; this catches an unusable one from the other
  // sources, such as KESTRUNE_DIRECTORY.
  if (!ParseDirectoryChoice(directory)) {
    std::fprintf(stderr, "kestrune: no such station directory: %s\n\n%s", directory.c_str(),
                 kProgramUsage);
    return 2;
  }
  AppServices services(SettingsPath(options->settings), directory);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The available geometry leaves out panels and docks. There may be no primary screen, and then
  // 480 by 640 stands in.
  const QSize device =
      DeviceScreenFor(screen != nullptr ? screen->availableGeometry().size() : QSize(480, 640));
  // The volume the desktop sets holds for every station played in this run.
  auto volume = std::make_shared<PlaybackVolume>();
  KestruneApp app(services, prompter, device,
                  GstGraphThread(GstPlaybackPipeline::kRenderLimit, volume),
                  std::make_unique<DbusInhibitBackend>(), volume);
  MainWindow& window = app.window();
  prompter.SetOwner(&window);
  // The callbacks hold the window by reference. This object and the signal handler below are
  // declared after the app, so they are destroyed before it.
  MprisService media_controls(
      app.controller(),
      {[&window] { window.BringToFront(); }, [&window] { window.RunCommand(command::kClose); }});
  instance.OnBringToFront([&window] { window.BringToFront(); });
  // A termination signal runs the same close command as the media controls, so both end the
  // program by the window's own path.
  TerminationSignals signals([&window](int) { window.RunCommand(command::kClose); });

  window.ResizeClient(device);
  window.show();
  window.BringToFront();
  window.Relayout();
  return application.exec();
}

}  // namespace kestrune
