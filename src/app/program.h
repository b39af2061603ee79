#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

// What the command line asked for.
struct ProgramOptions {
  std::optional<std::filesystem::path> settings;  // --settings FILE
  std::optional<std::string> directory;           // --directory VALUE (a DirectoryChoice text)
  bool help = false;                              // --help, -h
  bool version = false;                           // --version
};

// Reads `kestrune [--settings FILE] [--directory VALUE] [--help] [--version]`; none for anything
// else, a VALUE that names no directory included (Qt's own options such as -platform are taken
// out before).
std::optional<ProgramOptions> ParseProgramOptions(int argc, const char* const* argv);

// The arguments without the toolkit's own options (-platform NAME, -style=NAME, --reverse...), so
// the program's options can be checked before the application object exists.
std::vector<const char*> WithoutToolkitOptions(int argc, const char* const* argv);

// "Kestrune 1.8": what --version prints, one line.
std::string ProgramVersionLine();

// Names the program for the desktop: boxes without a caption of their own show "Kestrune".
// Needs the application object.
void NameTheApplication();

inline constexpr const char* kProgramUsage =
    "Usage: kestrune [--settings FILE] [--directory VALUE] [--help] [--version]\n"
    "\n"
    "Plays internet-radio stations. The settings are kept in FILE, by default\n"
    "$XDG_CONFIG_HOME/kestrune/settings.xml (~/.config/kestrune/settings.xml).\n"
    "\n"
    "--directory VALUE chooses the station directory (else KESTRUNE_DIRECTORY, else the build's):\n"
    "  community                     the open community directory (radio-browser.info)\n"
    "  community=https://HOST[:PORT] one server of that directory (such as a local stand-in)\n"
    "  HOST[:PORT]                   the Kestrune directory service on that host\n"
    "\n"
    "KESTRUNE_AUDIO_SINK takes a GStreamer sink description, KESTRUNE_PLATFORM the device kind\n"
    "(PocketPC, SmartPhone). Certificates are checked against the system's store;\n"
    "SSL_CERT_FILE or SSL_CERT_DIR name other ones.\n";

// What the program says when it has no display to open its window on.
inline constexpr const char* kNoDisplay =
    "kestrune: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";

// The program: start-up, the main window and its event loop. Returns the exit code: 0 after a
// normal run, after a failed start-up, and when another copy was brought to the front instead;
// 1 without a display; 2 for options it does not take.
int RunKestrune(int argc, char** argv);

}  // namespace kestrune
