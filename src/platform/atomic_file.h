#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// Replaces `path` with `content` so that readers see either the old file or the whole new one,
// never a half-written file: the bytes go to a temporary file in the same folder, are flushed to
// disk, and the temporary file is renamed over `path`. On any failure the old file is left as it
// was, the temporary file is removed, and false is returned.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content);

enum class RenameOutcome { kRenamed, kTargetExists, kSourceMissing, kFailed };

// Renames `from` to `to` unless `to` exists already; an existing `to` is never replaced, not even
// by a file that appears at the same moment.
RenameOutcome RenameWithoutReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to);

// The whole content of a regular file, or none when it cannot be opened or read completely.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace kestrune
