/*
 * Tests atomic file writing on real temporary folders and the choice of the settings path from an
 * override or the environment. The file tests each work in a TempFolder of their own, which is
 * deleted when the test ends. The path test changes process-wide environment variables and puts
 * them back at its end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

// Owns a uniquely named folder for the length of a test and deletes it with everything inside.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kestrune-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer and not a
    // constant string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // A test may have taken away write permission, and then the contents could not be deleted.
    // Errors go into `ignored` because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(AtomicFileTest, WritesReplacesAndReadsBack) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.xml";
  EXPECT_FALSE(ReadWholeFile(file).has_value());
  ASSERT_TRUE(WriteFileAtomically(file, "first"));
  ASSERT_TRUE(WriteFileAtomically(file, std::string(200000, 'x')));
  EXPECT_EQ(ReadWholeFile(file), std::string(200000, 'x'));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFileTest, FailureLeavesTheOldFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "settings.xml";
  ASSERT_TRUE(WriteFileAtomically(file, "old content"));
  // A missing parent folder is not created; the write fails.
  EXPECT_FALSE(WriteFileAtomically(folder.path() / "missing" / "settings.xml", "x"));
  if (::geteuid() != 0) {  // root ignores folder permissions
    // Creating or renaming an entry needs write permission on the folder, whatever the permissions
    // of the file itself.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WriteFileAtomically(file, "new content"));
  }
  // A folder in place of the file cannot be replaced by rename.
  const fs::path blocked = folder.path() / "blocked";
  // Write permission has to return before the next folders can be created.
  fs::permissions(folder.path(), fs::perms::owner_all);
  fs::create_directories(blocked / "inner");
  EXPECT_FALSE(WriteFileAtomically(blocked, "new content"));
  EXPECT_EQ(ReadWholeFile(file), "old content");
}

TEST(SettingsPathTest, OverrideXdgAndHome) {
  EXPECT_EQ(SettingsPath(fs::path("/tmp/x.xml")), fs::path("/tmp/x.xml"));

  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because a later setenv may invalidate the pointer from getenv; afterwards
  // `old_xdg` only tells whether the variable was set.
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "/";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(SettingsPath(), fs::path("/cfg/kestrune/settings.xml"));
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/listener", 1);
  // A relative XDG_CONFIG_HOME is passed over, and the path falls back to .config under HOME.
  EXPECT_EQ(SettingsPath(), fs::path("/home/listener/.config/kestrune/settings.xml"));
  ::setenv("HOME", saved_home.c_str(), 1);
  if (old_xdg) {
    ::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace kestrune
