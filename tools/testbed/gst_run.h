#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::testbed {

// What came out of a pipeline's appsink.
struct GstRunResult {
  struct Buffer {
    std::string bytes;
    bool header = false;  // flagged as a stream header
    std::uint64_t offset_end =
        ~std::uint64_t{0};  // GST_BUFFER_OFFSET_END: an encoder's granule position
  };
  std::vector<Buffer> buffers;
  std::vector<std::string> stream_headers;  // "streamheader" of the sink caps, in order
  std::string caps;                         // the sink caps as text
  std::string error;                        // empty on success

  explicit operator bool() const { return error.empty(); }
};

// Runs `description` (gst-launch syntax with an appsrc named "src" and an appsink named "sink")
// over `input`, pushed as one buffer with `input_caps` (raw audio, timestamped from 0; empty: a
// byte stream for a typefinder), and collects everything the sink receives until end of stream.
// A decodebin named "decode" has every pad it adds linked to the element named "convert", the
// latest in place of the one before, as a player follows the logical streams of chained Ogg.
// Initializes GStreamer on first use. Blocks the calling thread; the pipeline's own threads end
// before it returns.
GstRunResult RunGstPipeline(std::string_view description, std::string_view input_caps,
                            std::string_view input);

// The names among `elements` that this GStreamer installation lacks (all of them when GStreamer
// does not initialize).
std::vector<std::string> MissingGstElements(const std::vector<std::string>& elements);

}  // namespace kestrune::testbed
