#include "stream/stream_session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text_convert.h"
#include "platform/worker_thread.h"
#include "stream/chunk_pool.h"
#include "stream/format_finder.h"
#include "stream/icy_demuxer.h"
#include "stream/icy_header.h"
#include "stream/player_progress.h"
#include "stream/reconnect_policy.h"
#include "stream/redirect_chain.h"
#include "stream/session_link.h"
#include "stream/test_play_timer.h"

namespace kestrune {
namespace {

// What a status code means for a playing session.
StreamResult StatusResult(std::int32_t status) {
  switch (status) {
    case 200:
      return StreamResult::kStopped;
    case 400:
      return StreamResult::kBadRequest;
    case 401:
      return StreamResult::kServiceUnavailable;
    case 404:
      return StreamResult::kNotFound;
    default:
      return StreamResult::kStatusError;
  }
}

// Hands the demultiplexed stream to the pool, and tells the window which format the pool found.
class PoolSink final : public IcyDemuxer::Sink {
 public:
  PoolSink(ChunkPool& pool, MessageTarget* notify) : pool_(pool), notify_(notify) {}
  void OnChunk(std::span<const std::uint8_t> chunk) override {
    // The pool makes its storage on the first chunk; without it no chunk is ever kept.
    if (!pool_.WriteChunk(chunk) && pool_.ChunkSize() == 0) {
      no_storage_ = true;
    }
    if (!told_format_ && notify_ != nullptr) {
      if (const AudioCodec codec = pool_.Format().codec; codec != AudioCodec::kNone) {
        notify_->Post(Message{UM_STREAM_FORMAT, static_cast<std::int64_t>(codec), 0, nullptr});
        told_format_ = true;
      }
    }
  }
  void OnMetadata(std::string_view text) override { pool_.StoreMetadata(text); }
  bool NoStorage() const { return no_storage_; }

 private:
  ChunkPool& pool_;
  MessageTarget* const notify_;
  bool no_storage_ = false;
  bool told_format_ = false;
};

// Looks for the format in a probe's first audio bytes; metadata blocks are left out.
class FormatSink final : public IcyDemuxer::Sink {
 public:
  explicit FormatSink(FormatHint hint) : finder_(hint) {}
  void OnChunk(std::span<const std::uint8_t> chunk) override { finder_.Feed(chunk); }
  void OnMetadata(std::string_view) override {}
  const FormatFinder& finder() const { return finder_; }

 private:
  FormatFinder finder_;
};

// The code a session ends with when it cannot have `resource`.
StreamResult ResultWithout(SessionResource resource) {
  switch (resource) {
    case SessionResource::kReceiveBuffer:
      return StreamResult::kNoReceiveBuffer;
    case SessionResource::kHeader:
      return StreamResult::kNoHeaderMemory;
    case SessionResource::kChunkPool:
      return StreamResult::kNoChunkPool;
    case SessionResource::kChunkBuffer:
      return StreamResult::kNoChunkBuffer;
    case SessionResource::kPlaybackEvents:
      return StreamResult::kNoPlaybackEvent;
    case SessionResource::kGraphThread:
      return StreamResult::kNoGraphThread;
  }
  return StreamResult::kNoReceiveBuffer;
}

// Everything one run owns, released in a fixed order by its destructor: the graph thread is
// stopped and joined before the connection closes and the pool goes, and the owner's window
// hears of a failure last.
class SessionRun {
 public:
  explicit SessionRun(const StreamSession& session) : session_(session) {}
  ~SessionRun();

  SessionRun(const SessionRun&) = delete;
  SessionRun& operator=(const SessionRun&) = delete;

  StreamResult Run();

 private:
  // Every step below names the resource it is acquiring first; an allocation or system failure
  // that escapes a step ends the session with that resource's code.
  void Acquiring(SessionResource resource) {
    acquiring_ = resource;
    if (session_.before_acquire) {
      session_.before_acquire(resource);
    }
  }
  StreamResult RunSteps();
  // The graph thread ended on its own: the audio cannot be played.
  bool GraphEnded() const { return link_.graph_done.load(std::memory_order_acquire); }
  StreamResult GraphFailure();
  void KeepAwake() const {
    if (session_.keep_awake) {
      session_.keep_awake();
    }
  }
  bool Stopped() const { return session_.stop.IsSignalled(); }
  // One block into receive_; the result code to end with, or none with `received` set.
  std::optional<StreamResult> Receive(std::size_t& received);
  std::optional<StreamResult> ReadHeader(std::vector<std::uint8_t>& first_audio);
  // One request to `address`, up to its response header: the code to end with, or none.
  std::optional<StreamResult> Request(const StationAddress& address,
                                      std::vector<std::uint8_t>& first_audio, bool first);
  // Resolves, connects, requests and reads the response header, following redirects; on the
  // first connection posts the final header (and ends a probe there). None when audio follows, with
  // its first bytes in `first_audio`; otherwise the code to end with.
  std::optional<StreamResult> Connect(std::vector<std::uint8_t>& first_audio, bool first);
  StreamResult Stream(std::span<const std::uint8_t> first_audio);
  // A probe's look at the first audio bytes, for at most FormatFinder::kSearchLimit bytes or
  // kProbeAudioLimit: sets the header's format (or format_refused).
  void ProbeFormat(std::span<const std::uint8_t> first_audio);
  // Once the first connection stands, until the station plays: watches for the time limits
  // before playing on a thread of its own, which wakes the receive when one has passed.
  void StartWatch();
  void WatchStart();
  // Notes playable audio the pool has stored (before playing only).
  void NoteFrames();
  bool StartTimedOut() const { return start_timed_out_.load(std::memory_order_acquire); }
  // After a playing stream dropped with `dropped`: tries to connect again, the pool playing on
  // meanwhile. None when audio flows again; otherwise the code to end with.
  std::optional<StreamResult> Reconnect(StreamResult dropped);

  const StreamSession& session_;
  StreamResult result_ = StreamResult::kStopped;
  SessionResource acquiring_ = SessionResource::kReceiveBuffer;
  std::vector<std::uint8_t> receive_;
  IcyHeader header_;
  StreamConnection connection_;
  std::shared_ptr<ChunkPool> pool_;
  std::optional<PoolSink> sink_;
  std::optional<IcyDemuxer> demuxer_;  // feeds sink_
  StopEvent playback_stop_;
  SessionLink link_;
  std::chrono::steady_clock::time_point first_drop_{};  // of the drops now being reconnected
  int tries_used_ = 0;                                  // since first_drop_
  GraphThreadParams graph_params_;
  WorkerThread graph_thread_;
  // The start watch: the stream thread writes the frame clock, the watch thread sets the flag.
  std::int64_t watch_started_ms_ = 0;
  std::atomic<std::int64_t> last_frame_ms_{0};
  double frames_stored_ = 0.0;  // stream thread only
  std::atomic<bool> start_timed_out_{false};
  StopEvent watch_done_;
  WorkerThread start_watch_;
};

SessionRun::~SessionRun() {
  watch_done_.Signal();
  start_watch_.Join();
  playback_stop_.Signal();
  graph_thread_.Join();
  connection_.Close();
  pool_.reset();
  if (session_.notify != nullptr) {
    // With no memory to post, the window learns of the end when it next asks for the thread.
    try {
      session_.notify->KillTimer(kTestPlayTimerId);
      if (result_ != StreamResult::kStopped) {
        session_.notify->Post(Message{UM_STREAM_ENDED, ToCode(result_), 0, nullptr});
      }
    } catch (...) {
    }
  }
}

StreamResult SessionRun::GraphFailure() {
  const std::optional<int> graph_result = graph_thread_.Join();
  if (graph_result == kGraphNoEvent) {
    return StreamResult::kNoPlaybackEvent;
  }
  if (graph_result == kGraphNoDecoder && pool_) {
    switch (pool_->Format().codec) {
      case AudioCodec::kMp3:
        return StreamResult::kNoMp3Decoder;
      case AudioCodec::kAac:
        return StreamResult::kNoAacDecoder;
      case AudioCodec::kVorbis:
      case AudioCodec::kOpus:
        return StreamResult::kNoOggDecoder;
      case AudioCodec::kNone:
        break;
    }
  }
  return StreamResult::kPlaybackFailed;
}

std::optional<StreamResult> SessionRun::Receive(std::size_t& received) {
  for (;;) {
    if (StartTimedOut()) {
      return StreamResult::kConnectionClosed;  // as a server that hung up
    }
    const std::ptrdiff_t n = connection_.ReceiveInto(receive_, session_.stop, &link_.wake);
    if (Stopped()) {
      return StreamResult::kStopped;
    }
    if (GraphEnded()) {
      return GraphFailure();
    }
    if (n > 0) {
      received = static_cast<std::size_t>(n);
      link_.last_arrival_ms.store(SessionLink::NowMs(), std::memory_order_release);
      return std::nullopt;
    }
    if (n == 0 && link_.wake.IsSignalled()) {
      // The graph thread found the connection silent for too long, unless a block came since; or
      // the start watch's limit passed, which the top of the loop answers.
      link_.wake.Reset();
      if (link_.stall_mark_ms.load(std::memory_order_acquire) ==
          link_.last_arrival_ms.load(std::memory_order_acquire)) {
        return StreamResult::kConnectionClosed;
      }
      continue;
    }
    return n < 0 ? StreamResult::kReceiveError : StreamResult::kConnectionClosed;
  }
}

std::optional<StreamResult> SessionRun::ReadHeader(std::vector<std::uint8_t>& first_audio) {
  // The header is collected across blocks, so a blank line split between two blocks is found.
  std::string collected;
  for (;;) {
    std::size_t received = 0;
    if (auto end = Receive(received)) {
      return end;
    }
    collected.append(reinterpret_cast<const char*>(receive_.data()), received);
    header_.Clear();
    if (const auto body = ParseIcyHeader(collected, header_)) {
      first_audio.assign(collected.begin() + static_cast<std::ptrdiff_t>(*body), collected.end());
      return std::nullopt;
    }
    if (collected.size() >= kMaxHeaderBytes) {
      return StreamResult::kStatusError;  // no station sends a header this long
    }
  }
}

StreamResult SessionRun::Stream(std::span<const std::uint8_t> first_audio) {
  const std::int32_t interval = session_.metadata ? std::max(header_.meta_interval, 0) : 0;
  const ChunkPool::ChunkPlan plan = ChunkPool::PlanChunks(interval, header_.bitrate);
  Acquiring(SessionResource::kChunkPool);
  pool_ = ChunkPool::Create(plan.chunk_size, session_.notify);
  if (!pool_) {
    return StreamResult::kNoChunkPool;
  }
  Acquiring(SessionResource::kChunkBuffer);
  sink_.emplace(*pool_, session_.notify);
  demuxer_.emplace(static_cast<std::size_t>(plan.chunk_size), static_cast<std::size_t>(interval),
                   *sink_);
  Acquiring(SessionResource::kPlaybackEvents);
  if (!playback_stop_.IsValid() || !link_.wake.IsValid() || !link_.changed.IsValid()) {
    return StreamResult::kNoPlaybackEvent;
  }
  Acquiring(SessionResource::kGraphThread);
  graph_params_.stop = &playback_stop_;
  graph_params_.pool = pool_;
  graph_params_.notify = session_.notify;
  graph_params_.notify_is_main = session_.notify_is_main;
  graph_params_.keep_awake = session_.keep_awake;
  graph_params_.link = &link_;
  if (session_.graph_thread) {
    const GraphThreadProc proc = session_.graph_thread;
    const GraphThreadParams* params = &graph_params_;
    SessionLink* link = &link_;
    if (!graph_thread_.Start([proc, params, link] {
          int result = kGraphException;
          try {
            result = proc(*params);
          } catch (...) {
          }
          link->graph_done.store(true, std::memory_order_release);
          link->wake.Signal();
          return result;
        })) {
      return StreamResult::kNoGraphThread;
    }
  }

  Acquiring(SessionResource::kChunkPool);  // its storage comes with the first chunk
  pool_->BeginConnection(HintFromContentType(header_.content_type));
  demuxer_->Feed(first_audio);
  for (;;) {
    if (Stopped()) {
      return StreamResult::kStopped;
    }
    if (GraphEnded()) {
      return GraphFailure();
    }
    if (sink_->NoStorage()) {
      return StreamResult::kNoChunkPool;
    }
    if (pool_->FormatRefused()) {
      return StreamResult::kUnsupportedFormat;
    }
    KeepAwake();
    std::size_t received = 0;
    if (auto end = Receive(received)) {
      const bool dropped =
          *end == StreamResult::kConnectionClosed || *end == StreamResult::kReceiveError;
      if (!dropped || !link_.playing.load(std::memory_order_acquire)) {
        return *end;
      }
      if (auto failed = Reconnect(*end)) {
        return *failed;
      }
      continue;
    }
    demuxer_->Feed(std::span<const std::uint8_t>(receive_.data(), received));
    NoteFrames();
  }
}

void SessionRun::NoteFrames() {
  if (link_.playing.load(std::memory_order_relaxed)) {
    return;
  }
  const double stored = pool_->Fill().stored;
  if (stored > frames_stored_) {
    frames_stored_ = stored;
    last_frame_ms_.store(SessionLink::NowMs(), std::memory_order_release);
  }
}

void SessionRun::StartWatch() {
  if (start_watch_.Started() || !watch_done_.IsValid()) {
    return;  // without an event to end it by, there is no watch: the session runs as it would
  }
  watch_started_ms_ = SessionLink::NowMs();
  last_frame_ms_.store(watch_started_ms_, std::memory_order_release);
  static_cast<void>(start_watch_.Start([this] {
    WatchStart();
    return 0;
  }));
}

void SessionRun::WatchStart() {
  const std::int64_t silence = session_.silence_limit.count();
  const std::int64_t no_frame = session_.no_frame_limit.count();
  for (;;) {
    if (link_.playing.load(std::memory_order_acquire)) {
      return;
    }
    const std::int64_t byte_at =
        std::max(watch_started_ms_, link_.last_arrival_ms.load(std::memory_order_acquire));
    const std::int64_t frame_at = last_frame_ms_.load(std::memory_order_acquire);
    const std::int64_t deadline = std::min(byte_at + silence, frame_at + no_frame);
    const std::int64_t now = SessionLink::NowMs();
    if (now >= deadline) {
      start_timed_out_.store(true, std::memory_order_release);
      link_.wake.Signal();
      return;
    }
    if (watch_done_.Wait(std::chrono::milliseconds(deadline - now))) {
      return;
    }
  }
}

std::optional<StreamResult> SessionRun::Reconnect(StreamResult dropped) {
  // Drops that follow each other within the window share its tries, so a station that answers
  // and drops again at once is given up like one that does not answer.
  const auto now = std::chrono::steady_clock::now();
  if (tries_used_ == 0 || now - first_drop_ > kReconnectWindow) {
    first_drop_ = now;
    tries_used_ = 0;
  }
  const auto give_up_at = first_drop_ + kReconnectWindow;
  std::optional<StreamResult> end = dropped;
  for (int attempt = tries_used_ + 1; attempt <= kReconnectTries; ++attempt) {
    tries_used_ = attempt;
    link_.reconnect_try.store(attempt, std::memory_order_release);
    link_.changed.Signal();
    session_.notify->Post(Message{UM_PLAYER_PROGRESS, kProgressReconnecting, attempt, nullptr});
    if (attempt > 1 && session_.stop.Wait(kReconnectBackoff[attempt - 2])) {
      end = StreamResult::kStopped;
      break;
    }
    if (GraphEnded()) {
      end = GraphFailure();
      break;
    }
    if (std::chrono::steady_clock::now() >= give_up_at) {
      break;
    }
    // A try that hangs (accepted, then silence) is cut short by the stall watch like a stream.
    link_.last_arrival_ms.store(SessionLink::NowMs(), std::memory_order_release);
    link_.wake.Reset();
    std::vector<std::uint8_t> first_audio;
    const std::optional<StreamResult> failed = Connect(first_audio, false);
    if (Stopped()) {
      end = StreamResult::kStopped;
      break;
    }
    if (GraphEnded()) {
      end = GraphFailure();
      break;
    }
    if (!failed) {
      // The pool keeps its chunk size; the demultiplexer counts the new interval apart from it.
      const std::int32_t interval = session_.metadata ? std::max(header_.meta_interval, 0) : 0;
      demuxer_.emplace(
          static_cast<std::size_t>(pool_->ChunkSize() > 0 ? pool_->ChunkSize()
                                                          : ChunkPool::kDefaultChunkSize),
          static_cast<std::size_t>(interval), *sink_);
      pool_->BeginConnection(HintFromContentType(header_.content_type));
      demuxer_->Feed(first_audio);
      end.reset();
      break;
    }
  }
  if (!end) {
    // Back on the air: the graph reports buffering again. After the last try it must not: the
    // session ends, and a "Buffering" status between the tries and the end would be a lie.
    link_.reconnect_try.store(0, std::memory_order_release);
    link_.changed.Signal();
  }
  return end;
}

StreamResult SessionRun::Run() {
  try {
    return RunSteps();
  } catch (...) {
    // Out of memory, or a system resource refused (std::bad_alloc, std::system_error).
    return result_ = ResultWithout(acquiring_);
  }
}

StreamResult SessionRun::RunSteps() {
  KeepAwake();
  Acquiring(SessionResource::kReceiveBuffer);
  receive_.resize(kReceiveBufferBytes);
  Acquiring(SessionResource::kHeader);  // from here until the header has been posted
  std::vector<std::uint8_t> first_audio;
  if (auto end = Connect(first_audio, true)) {
    return result_ = *end;
  }
  return result_ = Stream(first_audio);
}

std::optional<StreamResult> SessionRun::Request(const StationAddress& address,
                                                std::vector<std::uint8_t>& first_audio,
                                                bool first) {
  sockaddr_in socket_address{};
  const int resolved =
      session_.lookup ? ResolveHostWith(session_.lookup, socket_address, address.host, address.port,
                                        &session_.stop)
                      : ResolveHost(socket_address, address.host, address.port, &session_.stop);
  if (resolved == kResolveStopped || Stopped()) {
    return StreamResult::kStopped;
  }
  if (resolved != 0) {
    return StreamResult::kResolveFailed;
  }
  const std::optional<std::string> tls_host =
      address.secure ? std::optional(address.host) : std::nullopt;
  const std::optional<std::chrono::milliseconds> connect_limit =
      first ? std::nullopt : std::optional<std::chrono::milliseconds>(kReconnectConnectLimit);
  if (const StreamResult connected = connection_.Connect(socket_address, tls_host, session_.stop,
                                                         session_.handshake_limit, connect_limit);
      connected != StreamConnection::kConnected) {
    return connected;
  }
  if (Stopped()) {
    return StreamResult::kStopped;
  }
  if (first) {
    StartWatch();
  }
  if (!connection_.Send(BuildStreamRequest(address.host, address.port, address.path),
                        session_.stop)) {
    return StreamResult::kSendFailed;
  }
  if (Stopped()) {
    return StreamResult::kStopped;
  }
  return ReadHeader(first_audio);
}

std::optional<StreamResult> SessionRun::Connect(std::vector<std::uint8_t>& first_audio,
                                                bool first) {
  // Every connection, a reconnection too, starts from the address the owner gave: where a
  // redirect led is often an edge server that is gone by the next connection.
  RedirectChain chain(StationAddress{session_.host, session_.port, session_.path, session_.secure});
  for (;;) {
    if (auto end = Request(chain.Current(), first_audio, first)) {
      return end;
    }
    if (!IsRedirectStatus(header_.status_code)) {
      break;
    }
    connection_.Close();
    if (!chain.Follow(header_.location)) {
      return StreamResult::kRedirected;
    }
  }

  const auto post_header = [this] {
    if (session_.notify != nullptr) {
      session_.notify->Post(MakeMessage(UM_STREAM_HEADER, 0, 0, header_.Copy()));
    }
  };
  if (session_.probe) {
    if (session_.probe_audio && header_.status_code == 200) {
      ProbeFormat(first_audio);
    }
    post_header();
    return StreamResult::kStopped;
  }
  if (const StreamResult status = StatusResult(header_.status_code);
      status != StreamResult::kStopped) {
    return status;
  }
  if (first) {
    post_header();
  }
  return std::nullopt;
}

void SessionRun::ProbeFormat(std::span<const std::uint8_t> first_audio) {
  // The probe's owner waits for it, so a station that sends nothing after its header must not
  // hold it: a watch thread wakes the receive once the limit has passed.
  StopEvent timed_out;
  StopEvent done;
  if (!timed_out.IsValid() || !done.IsValid()) {
    return;
  }
  WorkerThread watch;
  if (!watch.Start([&] {
        if (!done.Wait(kProbeAudioLimit)) {
          timed_out.Signal();
        }
        return 0;
      })) {
    return;
  }
  const std::int32_t interval = session_.metadata ? std::max(header_.meta_interval, 0) : 0;
  FormatSink sink(HintFromContentType(header_.content_type));
  IcyDemuxer demuxer(ChunkPool::kSmallChunkSize, static_cast<std::size_t>(interval), sink);
  demuxer.Feed(first_audio);
  while (sink.finder().state() == FormatFinder::State::kLooking) {
    const std::ptrdiff_t n = connection_.ReceiveInto(receive_, session_.stop, &timed_out);
    if (n <= 0 || Stopped()) {
      break;
    }
    demuxer.Feed(std::span<const std::uint8_t>(receive_.data(), static_cast<std::size_t>(n)));
  }
  done.Signal();
  watch.Join();
  header_.format = sink.finder().format().codec;
  header_.format_refused = sink.finder().state() == FormatFinder::State::kRefused;
}

}  // namespace

std::string BuildStreamRequest(const std::string& host, std::uint16_t port,
                               const std::string& path) {
  std::string request;
  request.reserve(160 + host.size() + path.size());
  request += "GET " + path + " HTTP/1.0\r\n";
  request += "Host: " + host + ":" + std::to_string(port) + "\r\n";
  request += "User-Agent: Kestrune (Windows; U; Windows Mobile; en-US)\r\n";
  request += "Accept: *.*\r\n";
  request += "Icy-MetaData:1\r\n";
  request += "Connection: close\r\n\r\n";
  return request;
}

bool IsMpegContentType(const std::optional<std::string>& content_type) {
  return !content_type || EqualsIgnoreAsciiCase(*content_type, "audio/mpeg");
}

StreamResult RunStreamSession(const StreamSession& session) {
  SessionRun run(session);
  return run.Run();
}

}  // namespace kestrune
