#include "stream/stream_session.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text_convert.h"
#include "platform/worker_thread.h"
#include "stream/chunk_pool.h"
#include "stream/icy_demuxer.h"
#include "stream/icy_header.h"

namespace kestrune {
namespace {

// What a status code means for a playing session.
StreamResult StatusResult(std::int32_t status) {
  switch (status) {
    case 200:
      return StreamResult::kStopped;
    case 302:
      return StreamResult::kRedirected;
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

bool IsMpegContentType(const std::optional<std::string>& content_type) {
  return !content_type || EqualsIgnoreAsciiCase(*content_type, "audio/mpeg");
}

// Hands the demultiplexed stream to the pool.
class PoolSink final : public IcyDemuxer::Sink {
 public:
  explicit PoolSink(ChunkPool& pool) : pool_(pool) {}
  void OnChunk(std::span<const std::uint8_t> chunk) override { pool_.WriteChunk(chunk); }
  void OnMetadata(std::string_view text) override { pool_.StoreMetadata(text); }

 private:
  ChunkPool& pool_;
};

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
  void KeepAwake() const {
    if (session_.keep_awake) {
      session_.keep_awake();
    }
  }
  bool Stopped() const { return session_.stop.IsSignalled(); }
  // One block into receive_; the result code to end with, or none with `received` set.
  std::optional<StreamResult> Receive(std::size_t& received);
  std::optional<StreamResult> ReadHeader(std::vector<std::uint8_t>& first_audio);
  StreamResult Stream(std::span<const std::uint8_t> first_audio);

  const StreamSession& session_;
  StreamResult result_ = StreamResult::kStopped;
  std::vector<std::uint8_t> receive_;
  IcyHeader header_;
  UniqueFd socket_;
  std::shared_ptr<ChunkPool> pool_;
  StopEvent playback_stop_;
  GraphThreadParams graph_params_;
  WorkerThread graph_thread_;
};

SessionRun::~SessionRun() {
  playback_stop_.Signal();
  graph_thread_.Join();
  CloseConnection(socket_);
  pool_.reset();
  if (session_.notify != nullptr) {
    session_.notify->KillTimer(kTestPlayTimerId);
    if (result_ != StreamResult::kStopped) {
      session_.notify->Post(Message{UM_STREAM_ENDED, ToCode(result_), 0, nullptr});
    }
  }
}

std::optional<StreamResult> SessionRun::Receive(std::size_t& received) {
  const std::ptrdiff_t n = ReceiveInto(socket_, receive_, session_.stop);
  if (Stopped()) {
    return StreamResult::kStopped;
  }
  if (n < 0) {
    return StreamResult::kReceiveError;
  }
  if (n == 0) {
    return StreamResult::kConnectionClosed;
  }
  received = static_cast<std::size_t>(n);
  return std::nullopt;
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
  const std::int32_t interval = session_.metadata ? std::max(header_.metaInterval, 0) : 0;
  const ChunkPool::ChunkPlan plan = ChunkPool::PlanChunks(interval);
  pool_ = ChunkPool::Create(plan.chunk_size, session_.notify);
  if (!pool_) {
    return StreamResult::kNoChunkPool;
  }
  graph_params_.stop = &playback_stop_;
  graph_params_.pool = pool_;
  graph_params_.notify = session_.notify;
  graph_params_.notify_is_main = session_.notify_is_main;
  graph_params_.keep_awake = session_.keep_awake;
  if (session_.graph_thread) {
    const GraphThreadProc proc = session_.graph_thread;
    const GraphThreadParams* params = &graph_params_;
    if (!graph_thread_.Start([proc, params] { return proc(*params); })) {
      return StreamResult::kNoGraphThread;
    }
  }

  PoolSink sink(*pool_);
  IcyDemuxer demuxer(static_cast<std::size_t>(plan.chunk_size), static_cast<std::size_t>(interval),
                     sink);
  demuxer.Feed(first_audio);
  for (;;) {
    if (Stopped()) {
      return StreamResult::kStopped;
    }
    KeepAwake();
    std::size_t received = 0;
    if (auto end = Receive(received)) {
      return *end;
    }
    demuxer.Feed(std::span<const std::uint8_t>(receive_.data(), received));
  }
}

StreamResult SessionRun::Run() {
  KeepAwake();
  receive_.resize(kReceiveBufferBytes);

  if (session_.host.size() + session_.path.size() > kMaxRequestAddress) {
    return result_ = StreamResult::kAddressConversion;
  }
  sockaddr_in address{};
  const int resolved =
      session_.lookup
          ? ResolveHostWith(session_.lookup, address, session_.host, session_.port, &session_.stop)
          : ResolveHost(address, session_.host, session_.port, &session_.stop);
  if (resolved == kResolveStopped || Stopped()) {
    return result_ = StreamResult::kStopped;
  }
  if (resolved != 0) {
    return result_ = StreamResult::kResolveFailed;
  }
  if (!OpenConnection(socket_, address, session_.stop)) {
    return result_ = StreamResult::kConnectFailed;
  }
  if (Stopped()) {
    return result_ = StreamResult::kStopped;
  }
  if (!SendRequest(socket_, BuildStreamRequest(session_.host, session_.port, session_.path),
                   session_.stop)) {
    return result_ = StreamResult::kSendFailed;
  }
  if (Stopped()) {
    return result_ = StreamResult::kStopped;
  }

  std::vector<std::uint8_t> first_audio;
  if (auto end = ReadHeader(first_audio)) {
    return result_ = *end;
  }
  const auto post_header = [this] {
    if (session_.notify != nullptr) {
      session_.notify->Post(MakeMessage(UM_STREAM_HEADER, 0, 0, header_.Copy()));
    }
  };
  if (session_.probe) {
    post_header();
    return result_ = StreamResult::kStopped;
  }
  if (const StreamResult status = StatusResult(header_.statusCode);
      status != StreamResult::kStopped) {
    return result_ = status;
  }
  post_header();
  if (!IsMpegContentType(header_.contentType)) {
    return result_ = StreamResult::kUnsupportedFormat;
  }
  return result_ = Stream(first_audio);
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

StreamResult RunStreamSession(const StreamSession& session) {
  SessionRun run(session);
  return run.Run();
}

}  // namespace kestrune
