/*
 * Keeps one identity per errand; an empty one counts as fetched.
 */
#include "directory/directory_calls.h"

namespace kestrune {

const std::string& DirectoryCalls::Identity() {
  if (!identity_) {
    identity_ = directory_.Identity(via_);
  }
  return *identity_;
}

}  // namespace kestrune
