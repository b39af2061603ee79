#include "playback/icy_source_element.h"

#include <gst/base/gstbasesrc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "playback/icy_source_pin.h"
#include "stream/chunk_pool.h"

namespace kestrune {
namespace {

constexpr std::chrono::milliseconds kEmptyWait{20};
constexpr const char* kFactoryName = "kestruneicysrc";

// C++ state of one element instance, constructed in instance_init and destroyed in finalize
// (GObject runs no C++ constructors for the instance struct).
struct SourceState {
  std::unique_ptr<IcySourcePin> pin;  // set once, by MakeIcySourceElement, before any streaming
  // Between unlock and unlock_stop the streaming thread must not wait or hand out data.
  std::atomic<bool> flushing{false};
};

struct KestruneIcySrc {
  GstBaseSrc parent;
  alignas(SourceState) unsigned char storage[sizeof(SourceState)];
  SourceState* state;  // constructed in `storage` by InstanceInit, destroyed by Finalize
};

struct KestruneIcySrcClass {
  GstBaseSrcClass parent_class;
};

GType IcySrcGetType();
GstBaseSrcClass* g_parent_class = nullptr;

KestruneIcySrc* AsIcySrc(GstBaseSrc* src) {
  return reinterpret_cast<KestruneIcySrc*>(src);
}

IcySourcePin* PinOf(GstBaseSrc* src) {
  return AsIcySrc(src)->state->pin.get();
}

// Little-endian fields of the 30-byte wave format block.
std::uint32_t ReadLe(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

// What the pin offers, as caps: decodebin finds the parser and decoder from them.
GstCaps* CapsFromMediaType(const MediaType& type, const StreamFormat& format) {
  if (type.subtype == kMediaSubtypeAdtsAac) {
    // The ADTS headers say the rest; aacparse reads them (an HE-AAC header states half the rate).
    return gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT,
                               format.mpeg_version == 2 ? 2 : 4, "stream-format", G_TYPE_STRING,
                               "adts", nullptr);
  }
  if (type.subtype == kMediaSubtypeOgg) {
    return gst_caps_new_empty_simple("application/ogg");
  }
  GstCaps* caps = gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 1, "layer",
                                      G_TYPE_INT, 3, nullptr);
  if (type.format.size() >= 8) {
    const auto channels = static_cast<int>(ReadLe(type.format.data() + 2, 2));
    const auto rate = static_cast<int>(ReadLe(type.format.data() + 4, 4));
    if (channels > 0 && rate > 0) {
      gst_caps_set_simple(caps, "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, channels,
                          nullptr);
    }
  }
  return caps;
}

// The media type a downstream caps proposal stands for, as the pin judges types.
MediaType MediaTypeFromCaps(GstCaps* caps) {
  MediaType type;
  const GstStructure* s = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  if (s == nullptr) {
    return type;
  }
  int mpeg_version = 0;
  int layer = 0;
  const char* stream_format = gst_structure_get_string(s, "stream-format");
  if (gst_structure_has_name(s, "audio/mpeg") &&
      gst_structure_get_int(s, "mpegversion", &mpeg_version) && mpeg_version == 1 &&
      (!gst_structure_get_int(s, "layer", &layer) || layer == 3)) {
    type.subtype = kMediaSubtypeMpegLayer3;
  } else if (gst_structure_has_name(s, "audio/mpeg") && (mpeg_version == 2 || mpeg_version == 4) &&
             stream_format != nullptr && std::strcmp(stream_format, "adts") == 0) {
    type.subtype = kMediaSubtypeAdtsAac;
  } else if (gst_structure_has_name(s, "application/ogg")) {
    type.subtype = kMediaSubtypeOgg;
  } else {
    return type;
  }
  type.major_type = kMediaTypeAudio;
  type.format_type = kFormatWaveFormatEx;
  return type;
}

// A GstBuffer seen as one sample. The buffer's size is its actual data length; the memory
// behind it (maxsize) is the sample's capacity.
class BufferSample final : public MediaSample {
 public:
  explicit BufferSample(GstBuffer* buffer) : buffer_(buffer) {
    gsize offset = 0;
    gsize max_size = 0;
    length_ = gst_buffer_get_sizes(buffer_, &offset, &max_size);
    gst_buffer_set_size(buffer_, static_cast<gssize>(max_size - offset));
    mapped_ = gst_buffer_map(buffer_, &map_, GST_MAP_WRITE);
  }
  ~BufferSample() override {
    if (mapped_) {
      gst_buffer_unmap(buffer_, &map_);
    }
    gst_buffer_set_size(buffer_, static_cast<gssize>(length_));
  }
  BufferSample(const BufferSample&) = delete;
  BufferSample& operator=(const BufferSample&) = delete;

  std::uint8_t* Pointer() override { return mapped_ ? map_.data : nullptr; }
  std::size_t Size() const override { return mapped_ ? map_.size : 0; }
  std::size_t ActualDataLength() const override { return length_; }
  void SetActualDataLength(std::size_t length) override { length_ = length; }
  // Every chunk starts at a frame header but no MP3 frame is a key frame to GStreamer.
  void SetSyncPoint(bool) override {}
  // The pin marks a sample whenever the pool is low; that is no loss of data, so it does not
  // become GStreamer's DISCONT (see the header).
  void SetDiscontinuity(bool) override {}

 private:
  GstBuffer* buffer_;
  GstMapInfo map_{};
  bool mapped_ = false;
  std::size_t length_ = 0;
};

// Grants buffer requirements through the element's GstBufferPool configuration.
class PoolAllocator final : public MediaAllocator {
 public:
  PoolAllocator(GstBufferPool* pool, GstCaps* caps) : pool_(pool), caps_(caps) {}

  PinResult SetProperties(const AllocatorProperties& request,
                          AllocatorProperties& actual) override {
    GstStructure* config = gst_buffer_pool_get_config(pool_);
    gst_buffer_pool_config_set_params(config, caps_, static_cast<guint>(request.buffer_size),
                                      static_cast<guint>(request.buffers), 0);
    if (!gst_buffer_pool_set_config(pool_, config)) {
      // A pool may adjust the values it was given; it then refuses the config but hands back
      // its own proposal, which is taken if the pool accepts it as it stands.
      config = gst_buffer_pool_get_config(pool_);
      if (!gst_buffer_pool_set_config(pool_, config)) {
        return PinResult::kFail;
      }
    }
    config = gst_buffer_pool_get_config(pool_);
    guint size = 0;
    guint min_buffers = 0;
    guint max_buffers = 0;
    gst_buffer_pool_config_get_params(config, nullptr, &size, &min_buffers, &max_buffers);
    gst_structure_free(config);
    actual = request;
    actual.buffer_size = static_cast<std::int32_t>(size);
    actual.buffers = static_cast<std::int32_t>(min_buffers);
    return PinResult::kOk;
  }

 private:
  GstBufferPool* pool_;
  GstCaps* caps_;
};

GstCaps* GetCaps(GstBaseSrc* src, GstCaps* filter) {
  IcySourcePin* pin = PinOf(src);
  MediaType type;
  GstCaps* caps = (pin != nullptr && pin->GetMediaType(0, &type) == PinResult::kOk)
                      ? CapsFromMediaType(type, pin->Format())
                      : gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(src));
  if (filter != nullptr) {
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  return caps;
}

gboolean SetCaps(GstBaseSrc* src, GstCaps* caps) {
  IcySourcePin* pin = PinOf(src);
  const MediaType type = MediaTypeFromCaps(caps);
  return pin != nullptr && pin->CheckMediaType(&type) == PinResult::kOk;
}

gboolean DecideAllocation(GstBaseSrc* src, GstQuery* query) {
  if (!g_parent_class->decide_allocation(src, query)) {
    return FALSE;
  }
  IcySourcePin* pin = PinOf(src);
  if (pin == nullptr) {
    return FALSE;
  }
  GstBufferPool* pool = nullptr;
  guint size = 0;
  guint min_buffers = 0;
  guint max_buffers = 0;
  const bool has_entry = gst_query_get_n_allocation_pools(query) > 0;
  if (has_entry) {
    gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min_buffers, &max_buffers);
  }
  if (pool == nullptr) {
    // Nothing downstream offers a pool (the parser does not): the source brings its own.
    pool = gst_buffer_pool_new();
  }
  GstCaps* caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);

  PoolAllocator allocator(pool, caps);
  AllocatorProperties request;
  request.buffers = static_cast<std::int32_t>(min_buffers);
  request.buffer_size = static_cast<std::int32_t>(size);
  const bool ok = pin->DecideBufferSize(allocator, request) == PinResult::kOk;
  if (ok && has_entry) {
    gst_query_set_nth_allocation_pool(query, 0, pool, static_cast<guint>(request.buffer_size),
                                      static_cast<guint>(request.buffers), 0);
  } else if (ok) {
    gst_query_add_allocation_pool(query, pool, static_cast<guint>(request.buffer_size),
                                  static_cast<guint>(request.buffers), 0);
  }
  gst_object_unref(pool);
  return ok ? TRUE : FALSE;
}

GstFlowReturn Create(GstBaseSrc* src, guint64 offset, guint size, GstBuffer** out) {
  IcySourcePin* pin = PinOf(src);
  if (pin == nullptr || !pin->pool()) {
    return GST_FLOW_ERROR;
  }
  SourceState& state = *AsIcySrc(src)->state;
  ChunkPool& pool = *pin->pool();
  const bool has_chunk = pool.WaitForChunk(kEmptyWait);
  if (state.flushing.load(std::memory_order_acquire)) {
    return GST_FLOW_FLUSHING;
  }
  if (!has_chunk) {
    // Nothing arrived: an empty buffer keeps the loop turning so state changes are seen,
    // without pool memory held by the parser for it.
    if (*out == nullptr) {
      *out = gst_buffer_new();
    } else {
      gst_buffer_set_size(*out, 0);
    }
    return GST_FLOW_OK;
  }

  GstBuffer* buffer = *out;
  if (buffer == nullptr) {
    const GstFlowReturn flow = g_parent_class->alloc(src, offset, size, &buffer);
    if (flow != GST_FLOW_OK) {
      return flow;
    }
  }
  bool filled = false;
  try {
    BufferSample sample(buffer);
    filled = pin->FillBuffer(sample) == PinResult::kOk;
  } catch (const std::bad_alloc&) {
    // No exception may unwind through GStreamer's frames; without memory to post the title
    // notice this is the same failure as a buffer without memory.
  }
  if (!filled) {
    if (*out == nullptr) {
      gst_buffer_unref(buffer);
    }
    GST_ELEMENT_ERROR(src, RESOURCE, READ, ("no buffer memory for the stream"), (nullptr));
    return GST_FLOW_ERROR;
  }
  if (pool.TakeDiscontinuity()) {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  }
  *out = buffer;
  return GST_FLOW_OK;
}

gboolean Unlock(GstBaseSrc* src) {
  AsIcySrc(src)->state->flushing.store(true, std::memory_order_release);
  if (IcySourcePin* pin = PinOf(src); pin != nullptr && pin->pool()) {
    pin->pool()->CancelWaits();
  }
  return TRUE;
}

gboolean UnlockStop(GstBaseSrc* src) {
  AsIcySrc(src)->state->flushing.store(false, std::memory_order_release);
  if (IcySourcePin* pin = PinOf(src); pin != nullptr && pin->pool()) {
    pin->pool()->AllowWaits();
  }
  return TRUE;
}

gboolean IsSeekable(GstBaseSrc*) {
  return FALSE;
}

// A live stream can only be pushed. Answered here because the base class would start and stop
// the source to find that out when the decoder's type finder asks, before the pad is active.
gboolean Query(GstBaseSrc* src, GstQuery* query) {
  if (GST_QUERY_TYPE(query) == GST_QUERY_SCHEDULING) {
    gst_query_set_scheduling(query, GST_SCHEDULING_FLAG_SEQUENTIAL, 1, -1, 0);
    gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
    return TRUE;
  }
  return g_parent_class->query(src, query);
}

void Finalize(GObject* object) {
  auto* self = reinterpret_cast<KestruneIcySrc*>(object);
  self->state->~SourceState();
  self->state = nullptr;
  G_OBJECT_CLASS(g_parent_class)->finalize(object);
}

GstStaticPadTemplate g_src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("audio/mpeg, mpegversion=(int)1; "
                                            "audio/mpeg, mpegversion=(int){2, 4}, "
                                            "stream-format=(string)adts; application/ogg"));

void ClassInit(gpointer klass, gpointer) {
  g_parent_class = static_cast<GstBaseSrcClass*>(g_type_class_peek_parent(klass));
  auto* object_class = G_OBJECT_CLASS(klass);
  auto* element_class = GST_ELEMENT_CLASS(klass);
  auto* base_class = GST_BASE_SRC_CLASS(klass);
  object_class->finalize = Finalize;
  gst_element_class_add_static_pad_template(element_class, &g_src_template);
  gst_element_class_set_static_metadata(element_class, "Kestrune ICY source", "Source/Audio",
                                        "Hands a station's buffered audio chunks downstream",
                                        "Kestrune");
  base_class->get_caps = GetCaps;
  base_class->set_caps = SetCaps;
  base_class->decide_allocation = DecideAllocation;
  base_class->create = Create;
  base_class->unlock = Unlock;
  base_class->unlock_stop = UnlockStop;
  base_class->is_seekable = IsSeekable;
  base_class->query = Query;
}

void InstanceInit(GTypeInstance* instance, gpointer) {
  auto* self = reinterpret_cast<KestruneIcySrc*>(instance);
  self->state = new (self->storage) SourceState();
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
  gst_base_src_set_live(GST_BASE_SRC(self), FALSE);
}

GType IcySrcGetType() {
  static const GType type = [] {
    const GTypeInfo info = {
        sizeof(KestruneIcySrcClass), nullptr, nullptr,      ClassInit, nullptr, nullptr,
        sizeof(KestruneIcySrc),      0,       InstanceInit, nullptr};
    return g_type_register_static(GST_TYPE_BASE_SRC, "KestruneIcySrc", &info,
                                  static_cast<GTypeFlags>(0));
  }();
  return type;
}

}  // namespace

bool RegisterIcySourceElement() {
  static const bool registered =
      gst_element_register(nullptr, kFactoryName, GST_RANK_NONE, IcySrcGetType()) == TRUE;
  return registered;
}

GstElement* MakeIcySourceElement(std::shared_ptr<ChunkPool> pool, const char* name) {
  if (!pool || !RegisterIcySourceElement()) {
    return nullptr;
  }
  // Floating until the caller adds it to a bin; sunk and dropped if the pin cannot be made.
  GstElement* element = gst_element_factory_make(kFactoryName, name);
  if (element == nullptr) {
    return nullptr;
  }
  std::unique_ptr<IcySourcePin> pin;
  try {
    pin = std::make_unique<IcySourcePin>(pool);
  } catch (const std::bad_alloc&) {
    gst_object_unref(gst_object_ref_sink(element));
    return nullptr;
  }
  pin->SetFormatBlock(pool->WaveFormat().Bytes());
  pin->SetStreamFormat(pool->Format());
  auto* self = reinterpret_cast<KestruneIcySrc*>(element);
  gst_base_src_set_blocksize(GST_BASE_SRC(element), static_cast<guint>(pool->ChunkSize()));
  self->state->pin = std::move(pin);
  return element;
}

}  // namespace kestrune
