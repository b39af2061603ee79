#pragma once

#include <optional>

#include "directory/directory_error.h"

namespace kestrune {

// What a directory request gave: its error number and, when it worked, its value. `error` is 0
// also when the request worked but its answer could not be used, which is still a failure, so
// only the value says whether it worked.
template <typename T>
struct DirectoryResult {
  int error = http_error::kOk;
  std::optional<T> value;
  explicit operator bool() const { return value.has_value(); }
};

// The same for a request that brings nothing but whether it worked.
template <>
struct DirectoryResult<void> {
  int error = http_error::kOk;
  bool ok = false;
  explicit operator bool() const { return ok; }
};

}  // namespace kestrune
