#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "mp3_loop.h"

namespace kestrune::testbed {

// Encodes each audio format once, on first use, and hands the same loop to every connection
// that plays it. Safe from any thread; Get() blocks while another thread encodes.
class Mp3LoopCache {
 public:
  // None (with `error` set) when the format cannot be encoded.
  std::shared_ptr<const Mp3Loop> Get(const AudioFormat& format, std::string* error);

 private:
  std::mutex mutex_;
  std::map<AudioFormat, std::shared_ptr<const Mp3Loop>> loops_;  // guarded by mutex_
};

}  // namespace kestrune::testbed
