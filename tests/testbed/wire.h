#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::testbed {

class TestBed;

// The built-in configuration on an ephemeral port; none (with `error`) when it cannot start.
std::unique_ptr<TestBed> StartDefaultTestBed(std::string* error);

// The stream request exactly as the player sends it.
std::string PlayerRequest(std::string_view path, std::string_view host, bool metadata = true);

// A station body taken apart at its metadata blocks.
struct IcyCapture {
  std::string audio;
  std::vector<std::string> texts;      // metadata texts without their zero padding; "" for length 0
  std::vector<std::size_t> length_at;  // offset of every length byte in the body
  bool complete = true;                // false when the body ends inside a metadata block
};
IcyCapture SplitMetadata(std::string_view body, std::size_t metaint);

// MP3 frames found back to back from the first frame sync on.
struct FrameScan {
  std::size_t first = std::string::npos;  // offset of the first frame
  std::size_t frames = 0;                 // whole frames in a row
  std::size_t end = 0;                    // offset after the last whole frame
  int version_bits = -1;                  // of the first frame: 3 MPEG-1, 2 MPEG-2
  bool mono = false;
};
FrameScan ScanFrames(std::string_view audio);

}  // namespace kestrune::testbed
