#include "playback/gst_playback_pipeline.h"

#include <chrono>
#include <cstdlib>

#include "playback/icy_source_element.h"
#include "playback/playback_volume.h"
#include "stream/chunk_pool.h"

namespace kestrune {
namespace {

constexpr std::chrono::milliseconds kRenderPoll{50};

struct GstMessageUnref {
  void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;

GstElement* MakeAudioSink() {
  const std::string description = GstPlaybackPipeline::AudioSinkDescription();
  if (description.empty()) {
    return gst_element_factory_make("autoaudiosink", "audio-sink");
  }
  GError* error = nullptr;
  GstElement* sink = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
  if (error != nullptr) {
    g_error_free(error);
    if (sink != nullptr) {
      gst_object_unref(sink);
    }
    return nullptr;
  }
  return sink;
}

// The caps a decoder of `codec` takes, once the parser or demuxer has done its part.
const char* DecodedFromCaps(AudioCodec codec) {
  switch (codec) {
    case AudioCodec::kMp3:
      return "audio/mpeg, mpegversion=(int)1, layer=(int)3";
    case AudioCodec::kAac:
      return "audio/mpeg, mpegversion=(int)4, stream-format=(string)adts";
    case AudioCodec::kVorbis:
      return "audio/x-vorbis";
    case AudioCodec::kOpus:
      return "audio/x-opus";
    case AudioCodec::kNone:
      break;
  }
  return nullptr;
}

// The element that frames the stream for the decoder.
const char* ParserOf(AudioCodec codec) {
  switch (codec) {
    case AudioCodec::kMp3:
      return "mpegaudioparse";
    case AudioCodec::kAac:
      return "aacparse";
    case AudioCodec::kVorbis:
    case AudioCodec::kOpus:
      return "oggdemux";
    case AudioCodec::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

bool DecoderInstalled(AudioCodec codec) {
  const char* parser = ParserOf(codec);
  const char* decoded = DecodedFromCaps(codec);
  if (parser == nullptr || decoded == nullptr) {
    return false;
  }
  if (GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), parser)) {
    gst_object_unref(feature);
  } else {
    return false;
  }
  GstCaps* caps = gst_caps_from_string(decoded);
  GList* all = gst_element_factory_list_get_elements(
      GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
  GList* fitting = gst_element_factory_list_filter(all, caps, GST_PAD_SINK, FALSE);
  const bool found = fitting != nullptr;
  gst_plugin_feature_list_free(fitting);
  gst_plugin_feature_list_free(all);
  gst_caps_unref(caps);
  return found;
}

GraphThreadProc GstGraphThread(std::chrono::milliseconds render_limit,
                               std::shared_ptr<PlaybackVolume> volume) {
  return [render_limit, volume](const GraphThreadParams& params) {
    return RunPlaybackGraph(params,
                            [&] { return GstPlaybackPipeline::Create(render_limit, volume); });
  };
}

std::string GstPlaybackPipeline::AudioSinkDescription() {
  const char* value = std::getenv("KESTRUNE_AUDIO_SINK");
  return value != nullptr ? std::string(value) : std::string();
}

std::unique_ptr<PlaybackPipeline> GstPlaybackPipeline::Create(
    std::chrono::milliseconds render_limit, std::shared_ptr<PlaybackVolume> volume) {
  GstElement* pipeline = gst_pipeline_new("kestrune-playback");
  if (pipeline == nullptr) {
    return nullptr;
  }
  GstElementPtr owned(GST_ELEMENT(gst_object_ref_sink(pipeline)));
  return std::make_unique<GstPlaybackPipeline>(std::move(owned), render_limit, std::move(volume));
}

GstPlaybackPipeline::GstPlaybackPipeline(GstElementPtr pipeline,
                                         std::chrono::milliseconds render_limit,
                                         std::shared_ptr<PlaybackVolume> volume)
    : pipeline_(std::move(pipeline)), render_limit_(render_limit), volume_(std::move(volume)) {}

GstPlaybackPipeline::~GstPlaybackPipeline() {
  Stop();
  if (volume_ && volume_element_ != nullptr) {
    volume_->Detach(volume_element_);
  }
}

bool GstPlaybackPipeline::AddSource(const std::shared_ptr<ChunkPool>& pool) {
  codec_ = pool ? pool->Format().codec : AudioCodec::kNone;
  GstElement* source = MakeIcySourceElement(pool, "ICYSourceFilter");
  if (source == nullptr) {
    return false;
  }
  if (!gst_bin_add(GST_BIN(pipeline_.get()), source)) {
    gst_object_unref(gst_object_ref_sink(source));
    return false;
  }
  source_ = source;
  return true;
}

void GstPlaybackPipeline::OnPadAdded(GstElement*, GstPad* pad, gpointer user_data) {
  // Runs on a streaming thread; convert_ is set before the pipeline leaves READY.
  auto* self = static_cast<GstPlaybackPipeline*>(user_data);
  GstPad* sink_pad = gst_element_get_static_pad(self->convert_, "sink");
  if (sink_pad == nullptr) {
    return;
  }
  if (!gst_pad_is_linked(sink_pad)) {
    gst_pad_link(pad, sink_pad);
  }
  gst_object_unref(sink_pad);
}

int GstPlaybackPipeline::Render(const StopEvent& stop) {
  if (source_ == nullptr) {
    return kGraphRenderFailed;
  }
  // decodebin would only say "missing plug-in" once audio flows; the user is better told which
  // package to install.
  if (!DecoderInstalled(codec_)) {
    return kGraphNoDecoder;
  }
  GstElement* decode = gst_element_factory_make("decodebin", "decoder");
  GstElement* convert = gst_element_factory_make("audioconvert", "convert");
  GstElement* resample = gst_element_factory_make("audioresample", "resample");
  GstElement* volume = gst_element_factory_make("volume", "volume");
  GstElement* sink = MakeAudioSink();
  if (decode == nullptr || convert == nullptr || resample == nullptr || volume == nullptr ||
      sink == nullptr) {
    for (GstElement* element : {decode, convert, resample, volume, sink}) {
      if (element != nullptr) {
        gst_object_unref(gst_object_ref_sink(element));
      }
    }
    return kGraphRenderFailed;
  }
  gst_bin_add_many(GST_BIN(pipeline_.get()), decode, convert, resample, volume, sink, nullptr);
  convert_ = convert;
  if (volume_) {
    volume_element_ = volume;
    volume_->Attach(volume);
  }
  if (!gst_element_link(source_, decode) ||
      !gst_element_link_many(convert, resample, volume, sink, nullptr)) {
    return kGraphRenderFailed;
  }
  g_signal_connect(decode, "pad-added", G_CALLBACK(&GstPlaybackPipeline::OnPadAdded), this);

  // decodebin finds the decoder only when audio flows: preroll, and count the pipeline as
  // rendered once the sink holds decoded audio, as failed on an error or when nothing comes.
  if (gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    return kGraphRenderFailed;
  }
  GstBus* bus = gst_element_get_bus(pipeline_.get());
  const auto deadline = std::chrono::steady_clock::now() + render_limit_;
  int result = kGraphRenderFailed;
  while (std::chrono::steady_clock::now() < deadline && !stop.IsSignalled()) {
    GstMessagePtr message(gst_bus_timed_pop_filtered(
        bus, static_cast<GstClockTime>(std::chrono::nanoseconds(kRenderPoll).count()),
        static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
    if (!message) {
      continue;
    }
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ASYNC_DONE) {
      result = 0;
    }
    break;
  }
  // Nobody reads the bus while playing; flushing keeps messages from piling up in it.
  gst_bus_set_flushing(bus, TRUE);
  gst_object_unref(bus);
  return result;
}

int GstPlaybackPipeline::Run() {
  return gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE
             ? kGraphRunFailed
             : 0;
}

void GstPlaybackPipeline::Pause() {
  gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
}

void GstPlaybackPipeline::Stop() {
  if (pipeline_) {
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  }
}

}  // namespace kestrune
