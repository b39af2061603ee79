#include "gst_run.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <memory>
#include <mutex>

namespace kestrune::testbed {
namespace {

// A whole run, encoding or decoding a few seconds of audio, takes well under a second; this only
// ends a pipeline that hangs.
constexpr GstClockTime kRunTimeout = 60 * GST_SECOND;

struct ObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
// Stops the pipeline before dropping it, so its streaming threads are gone when this returns.
struct PipelineStop {
  void operator()(GstElement* pipeline) const {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
};
struct MessageUnref {
  void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct SampleUnref {
  void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct CapsUnref {
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

using PipelinePtr = std::unique_ptr<GstElement, PipelineStop>;
using ElementPtr = std::unique_ptr<GstElement, ObjectUnref>;
using BusPtr = std::unique_ptr<GstBus, ObjectUnref>;
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using TextPtr = std::unique_ptr<gchar, GFree>;

bool InitGstreamer(std::string* error) {
  static std::once_flag once;
  static std::string init_error;  // written once under `once`, read-only afterwards
  std::call_once(once, [] {
    GError* raw = nullptr;
    if (!gst_init_check(nullptr, nullptr, &raw)) {
      ErrorPtr failure(raw);
      init_error = failure ? failure->message : "gst_init failed";
    }
  });
  *error = init_error;
  return init_error.empty();
}

std::string BufferBytes(GstBuffer* buffer) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    return {};
  }
  std::string bytes(reinterpret_cast<const char*>(map.data), map.size);
  gst_buffer_unmap(buffer, &map);
  return bytes;
}

void TakeStreamHeaders(GstCaps* caps, GstRunResult& result) {
  TextPtr text(gst_caps_to_string(caps));
  result.caps = text ? text.get() : "";
  const GValue* headers = gst_structure_get_value(gst_caps_get_structure(caps, 0), "streamheader");
  if (headers == nullptr || !GST_VALUE_HOLDS_ARRAY(headers)) {
    return;
  }
  for (guint i = 0; i < gst_value_array_get_size(headers); ++i) {
    const GValue* value = gst_value_array_get_value(headers, i);
    if (GST_VALUE_HOLDS_BUFFER(value)) {
      result.stream_headers.push_back(BufferBytes(gst_value_get_buffer(value)));
    }
  }
}

std::string ErrorText(GstMessage* message) {
  GError* raw = nullptr;
  gst_message_parse_error(message, &raw, nullptr);
  ErrorPtr failure(raw);
  return failure ? failure->message : "pipeline error";
}

// The first error on `bus` within `timeout`, or `otherwise`.
std::string ErrorText(GstBus* bus, GstClockTime timeout, const char* otherwise) {
  MessagePtr message(gst_bus_timed_pop_filtered(bus, timeout, GST_MESSAGE_ERROR));
  return message ? ErrorText(message.get()) : otherwise;
}

// Runs on a streaming thread of the decodebin. A chained Ogg stream gives one group of pads after
// another: each new audio pad takes the place of the last one before "convert".
void LinkDecodedPad(GstElement* /*decodebin*/, GstPad* pad, gpointer convert) {
  std::unique_ptr<GstPad, ObjectUnref> sink_pad(
      gst_element_get_static_pad(static_cast<GstElement*>(convert), "sink"));
  if (!sink_pad) {
    return;
  }
  if (std::unique_ptr<GstPad, ObjectUnref> old{gst_pad_get_peer(sink_pad.get())}) {
    gst_pad_unlink(old.get(), sink_pad.get());
  }
  gst_pad_link(pad, sink_pad.get());
}

}  // namespace

GstRunResult RunGstPipeline(std::string_view description, std::string_view input_caps,
                            std::string_view input) {
  GstRunResult result;
  if (!InitGstreamer(&result.error)) {
    return result;
  }
  GError* raw_error = nullptr;
  PipelinePtr pipeline(gst_parse_launch(std::string(description).c_str(), &raw_error));
  ErrorPtr parse_error(raw_error);
  if (!pipeline || parse_error) {
    result.error = parse_error ? parse_error->message : "cannot build the pipeline";
    return result;
  }
  ElementPtr src(gst_bin_get_by_name(GST_BIN(pipeline.get()), "src"));
  ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
  if (!src || !sink || !GST_IS_APP_SRC(src.get()) || !GST_IS_APP_SINK(sink.get())) {
    result.error = "the pipeline needs an appsrc \"src\" and an appsink \"sink\"";
    return result;
  }
  if (!input_caps.empty()) {
    CapsPtr caps(gst_caps_from_string(std::string(input_caps).c_str()));
    if (!caps) {
      result.error = "bad caps";
      return result;
    }
    gst_app_src_set_caps(GST_APP_SRC(src.get()), caps.get());
    g_object_set(src.get(), "format", GST_FORMAT_TIME, nullptr);
  }
  ElementPtr decode(gst_bin_get_by_name(GST_BIN(pipeline.get()), "decode"));
  ElementPtr convert(gst_bin_get_by_name(GST_BIN(pipeline.get()), "convert"));
  if (decode && convert) {
    // Borrowed: the pipeline holds "convert" for as long as the decodebin can add pads.
    g_signal_connect(decode.get(), "pad-added", G_CALLBACK(LinkDecodedPad), convert.get());
  }
  // Without wait-on-eos the sink posts end of stream with its buffers still queued, and they
  // are pulled afterwards.
  g_object_set(sink.get(), "sync", FALSE, "wait-on-eos", FALSE, nullptr);
  BusPtr bus(gst_element_get_bus(pipeline.get()));
  if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    result.error = ErrorText(bus.get(), 0, "the pipeline does not start");
    return result;
  }
  GstBuffer* buffer = gst_buffer_new_memdup(input.data(), input.size());
  if (!input_caps.empty()) {
    GST_BUFFER_PTS(buffer) = 0;
  }
  gst_app_src_push_buffer(GST_APP_SRC(src.get()), buffer);  // takes the buffer
  gst_app_src_end_of_stream(GST_APP_SRC(src.get()));

  MessagePtr message(gst_bus_timed_pop_filtered(
      bus.get(), kRunTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  if (!message) {
    result.error = "the pipeline did not finish";
    return result;
  }
  if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
    result.error = ErrorText(message.get());
    return result;
  }
  bool first = true;
  while (SamplePtr sample{gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 0)}) {
    if (first) {
      first = false;
      if (GstCaps* caps = gst_sample_get_caps(sample.get())) {
        TakeStreamHeaders(caps, result);
      }
    }
    GstBuffer* out = gst_sample_get_buffer(sample.get());
    if (out == nullptr) {
      continue;
    }
    result.buffers.push_back({BufferBytes(out), GST_BUFFER_FLAG_IS_SET(out, GST_BUFFER_FLAG_HEADER),
                              GST_BUFFER_OFFSET_END(out)});
  }
  return result;
}

std::vector<std::string> MissingGstElements(const std::vector<std::string>& elements) {
  std::string error;
  if (!InitGstreamer(&error)) {
    return elements;
  }
  std::vector<std::string> missing;
  for (const std::string& name : elements) {
    std::unique_ptr<GstElementFactory, ObjectUnref> factory(gst_element_factory_find(name.c_str()));
    if (!factory) {
      missing.push_back(name);
    }
  }
  return missing;
}

}  // namespace kestrune::testbed
