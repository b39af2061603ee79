#include "audio_source.h"

#include <algorithm>

namespace kestrune::testbed {

void FrameLoopSource::Append(std::size_t count, std::string& out) {
  const std::string& bytes = loop_->bytes;
  while (count > 0) {
    const std::size_t take = std::min(count, bytes.size() - pos_);
    out.append(bytes, pos_, take);
    pos_ = (pos_ + take) % bytes.size();
    count -= take;
  }
}

void NoiseSource::Append(std::size_t count, std::string& out) {
  for (std::size_t i = 0; i < count; ++i) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    auto byte = static_cast<unsigned char>(state_ >> 24);
    if (byte == 0xFF || byte == 'O') {
      byte ^= 0x20;  // 0xDF and 'o'
    }
    out.push_back(static_cast<char>(byte));
  }
}

}  // namespace kestrune::testbed
