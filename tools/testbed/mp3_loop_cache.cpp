#include "mp3_loop_cache.h"

namespace kestrune::testbed {

std::shared_ptr<const Mp3Loop> Mp3LoopCache::Get(const AudioFormat& format, std::string* error) {
  // Encoding under the lock keeps two connections to a new station from both encoding it.
  std::lock_guard lock(mutex_);
  auto it = loops_.find(format);
  if (it != loops_.end()) {
    return it->second;
  }
  std::shared_ptr<const Mp3Loop> loop = EncodeMp3Loop(format, error);
  if (loop) {
    loops_.emplace(format, loop);
  }
  return loop;
}

}  // namespace kestrune::testbed
