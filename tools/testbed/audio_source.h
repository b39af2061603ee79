#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "frame_loop.h"
#include "ogg_chain.h"

namespace kestrune::testbed {

// The audio bytes of one connection, endless and in order. Owned by that connection's thread.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Appends the next `count` bytes to `out`.
  virtual void Append(std::size_t count, std::string& out) = 0;
  // How many of them make one second of audio, for pacing and for moving the title on.
  virtual double BytesPerSecond() const = 0;
};

// MP3 or ADTS frames: the loop over and over.
class FrameLoopSource : public AudioSource {
 public:
  explicit FrameLoopSource(std::shared_ptr<const FrameLoop> loop) : loop_(std::move(loop)) {}
  void Append(std::size_t count, std::string& out) override;
  double BytesPerSecond() const override { return loop_->byte_rate; }

 private:
  const std::shared_ptr<const FrameLoop> loop_;
  std::size_t pos_ = 0;
};

// Ogg pages, a logical stream per title.
class OggChainSource : public AudioSource {
 public:
  OggChainSource(std::shared_ptr<const OggPackets> packets, OggChain::Options options)
      : chain_(std::move(packets), std::move(options)) {}
  void Append(std::size_t count, std::string& out) override { chain_.Append(count, out); }
  double BytesPerSecond() const override { return chain_.BytesPerSecond(); }

 private:
  OggChain chain_;
};

// Bytes of no audio format at all: pseudo-random, without a 0xFF (so no MPEG or ADTS frame sync)
// and without an 'O' (so no "OggS"), the same sequence on every connection.
class NoiseSource : public AudioSource {
 public:
  explicit NoiseSource(double bytes_per_second) : bytes_per_second_(bytes_per_second) {}
  void Append(std::size_t count, std::string& out) override;
  double BytesPerSecond() const override { return bytes_per_second_; }

 private:
  const double bytes_per_second_;
  std::uint32_t state_ = 0x2545F491u;  // xorshift32; never 0
};

}  // namespace kestrune::testbed
