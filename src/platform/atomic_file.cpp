#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/unique_fd.h"

namespace kestrune {
namespace {

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string name_template = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(name_template.begin(), name_template.end());
  name.push_back('\0');

  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) {
    return false;
  }
  const std::filesystem::path temporary(name.data());
  // Keep the permissions of the file being replaced; a new file stays private to its user
  // (mkostemp's 0600), since the settings hold the identity the directory issued.
  struct stat old_stat {};
  const bool keep_mode = ::stat(path.c_str(), &old_stat) == 0;
  const bool ok = (!keep_mode || ::fchmod(fd.Get(), old_stat.st_mode & 07777) == 0) &&
                  WriteAll(fd.Get(), content) && ::fsync(fd.Get()) == 0 &&
                  ::close(fd.Release()) == 0 && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    fd.Reset();
    ::unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here no longer endangers either version.
  if (UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) {
    ::fsync(dir.Get());
  }
  return true;
}

RenameOutcome RenameWithoutReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  const auto outcome = [](int error) {
    switch (error) {
      case 0:
        return RenameOutcome::kRenamed;
      case EEXIST:
        return RenameOutcome::kTargetExists;
      case ENOENT:
        return RenameOutcome::kSourceMissing;
      default:
        return RenameOutcome::kFailed;
    }
  };
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return RenameOutcome::kRenamed;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return outcome(errno);
  }
  // A file system without that kind of rename: a new link fails rather than replace.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return outcome(errno);
  }
  ::unlink(from.c_str());
  return RenameOutcome::kRenamed;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (got == 0) {
      return content;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace kestrune
