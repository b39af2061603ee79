#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrune {

// The small media vocabulary the source pin speaks: a type (major type, subtype and format type
// as 16-byte identifiers plus a format block), buffer requirements and one sample. The GStreamer
// element maps them onto caps, its buffer pool and GstBuffers; tests use them directly.

using MediaGuid = std::array<std::uint8_t, 16>;

// Identifiers in their usual in-memory layout (first three groups little-endian).
constexpr MediaGuid kMediaTypeAudio = {0x61, 0x75, 0x64, 0x73, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr MediaGuid kMediaSubtypeMpegLayer3 = {0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// AAC in ADTS frames (the wave format tag 0x1600).
constexpr MediaGuid kMediaSubtypeAdtsAac = {0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// An Ogg byte stream; the program's own identifier, as no common one exists.
constexpr MediaGuid kMediaSubtypeOgg = {0x4B, 0x53, 0x4F, 0x67, 0x67, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr MediaGuid kMediaSubtypePcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr MediaGuid kFormatWaveFormatEx = {0x81, 0x9F, 0x58, 0x05, 0x56, 0xC3, 0xCE, 0x11,
                                           0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A};

struct MediaType {
  MediaGuid major_type{};
  MediaGuid subtype{};
  MediaGuid format_type{};
  bool fixed_size_samples = false;
  bool temporal_compression = false;
  std::uint32_t sample_size = 0;
  std::vector<std::uint8_t> format;
};

// Results of the pin operations, after the media framework's codes.
enum class PinResult { kOk, kNoMoreItems, kInvalidArgument, kPointer, kFail, kOutOfMemory };

struct AllocatorProperties {
  std::int32_t buffers = 0;
  std::int32_t buffer_size = 0;
  std::int32_t align = 0;
  std::int32_t prefix = 0;
};

// What the pin asks buffers of; grants what it can in `actual`.
class MediaAllocator {
 public:
  virtual ~MediaAllocator() = default;
  virtual PinResult SetProperties(const AllocatorProperties& request,
                                  AllocatorProperties& actual) = 0;
};

// One buffer travelling downstream.
class MediaSample {
 public:
  virtual ~MediaSample() = default;
  virtual std::uint8_t* Pointer() = 0;
  virtual std::size_t Size() const = 0;
  virtual std::size_t ActualDataLength() const = 0;
  virtual void SetActualDataLength(std::size_t length) = 0;
  virtual void SetSyncPoint(bool sync_point) = 0;
  virtual void SetDiscontinuity(bool discontinuity) = 0;
};

}  // namespace kestrune
