#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kestrune {

struct ProgramOptions {
  std::optional<std::filesystem::path> settings;  // --settings FILE
  bool help = false;                              // --help, -h
  bool version = false;                           // --version
};

// Reads `kestrune [--settings FILE] [--help] [--version]`; none for anything else (Qt's own
// options such as -platform are taken out before).
std::optional<ProgramOptions> ParseProgramOptions(int argc, const char* const* argv);

// "Kestrune 1.8": what --version prints, one line.
std::string ProgramVersionLine();

// Names the program for the desktop: boxes without a caption of their own show "Kestrune".
// Needs the application object.
void NameTheApplication();

inline constexpr const char* kProgramUsage =
    "Usage: kestrune [--settings FILE] [--help] [--version]\n"
    "\n"
    "Plays internet-radio stations. The settings are kept in FILE, by default\n"
    "$XDG_CONFIG_HOME/kestrune/settings.xml (~/.config/kestrune/settings.xml).\n"
    "KESTRUNE_DIRECTORY=host[:port] chooses the station directory, KESTRUNE_AUDIO_SINK a\n"
    "GStreamer sink description, KESTRUNE_PLATFORM the device kind (PocketPC, SmartPhone).\n";

// The program: start-up, the main window and its event loop. Returns the exit code: 0 after a
// normal run, after a failed start-up, and when another copy was brought to the front instead.
int RunKestrune(int argc, char** argv);

}  // namespace kestrune
