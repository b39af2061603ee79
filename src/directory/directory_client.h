#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "directory/directory_error.h"

namespace kestrune {

// Every directory path is this base followed by the script name and its query.
inline constexpr std::string_view kDirectoryBasePath = "/search_links/API1.6/";
// Answer buffers: directory answers that are read, and the report and rating, whose answers
// are not.
inline constexpr std::size_t kDirectoryAnswerCapacity = 1048576;
inline constexpr std::size_t kUnreadAnswerCapacity = 1024;
// The answer is read in pieces of this size; a piece is read only when it fits whole.
inline constexpr std::size_t kReadPieceSize = 8192;

enum class HttpVerb { kGet, kPost };

// No request may hang the program: a connection must be made within `connect`, a transfer that
// receives nothing for `stall` is abandoned, and so is one still going after `total`, however
// slowly its answer trickles in. Tests shorten them; the save at close uses far shorter ones.
struct HttpTimeouts {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds stall{30000};
  std::chrono::milliseconds total{60000};
};

// What one request did. `error` is 0 also when reading stopped early (a piece no longer fitted,
// or the connection broke or a time-out struck after the answer's header had arrived): `complete`
// then stays false, and the answer is left as read, without entity rewriting. A redirect that
// leads nowhere is a failure with the number of what went wrong on the way.
struct HttpResult {
  int error = http_error::kOk;
  std::size_t length = 0;  // bytes of answer at the front of the buffer
  bool complete = false;   // the end of the answer was reached (and its entities rewritten)
  explicit operator bool() const { return error == http_error::kOk; }
};

// A directory answer taken out of its buffer; `text` holds the answer on success.
struct HttpAnswer {
  int error = http_error::kOk;
  std::string text;
  explicit operator bool() const { return error == http_error::kOk; }
};

struct HostPort {
  std::string name;  // an IPv6 address keeps its brackets
  std::uint16_t port = 80;
};

// Splits "host[:port]" ("[v6]:port" too); port 80 when none is given. None for a text that
// cannot name a host: empty, a bad port, or characters that do not belong in a host name.
std::optional<HostPort> ParseHostPort(std::string_view host);

// KESTRUNE_DIRECTORY=host[:port] when set and not empty, else the build setting.
std::string DirectoryHostSetting();

// Sets up the HTTP library's process-wide state; false when it cannot start. Done once, on the
// first call (the first request calls it too); the program calls it at start-up to report a
// failure before any window opens.
bool InitializeHttpClient();

// The HTTP client shared by every directory request and the feed reader: one libcurl easy handle
// per request, plain HTTP, no proxy, user agent "Kestrune", nothing cached. A "POST" carries no
// body; its parameters travel in the query.
//
// Threads: Request and the other const members may run on any number of threads at once; they
// share only the read-only entity table, the host and the time-outs. Cancel() may be called from
// any thread. The object must outlive every request made through it.
class CurlTransfer;

class DirectoryClient {
 public:
  explicit DirectoryClient(std::string directory_host = DirectoryHostSetting(),
                           HttpTimeouts timeouts = {});

  // A client for requests that must be cancellable on their own (a screen's search, ended by
  // its Back), with `parent`'s host and time-outs; cancelling `parent` cancels it too. `parent`
  // must outlive it.
  DirectoryClient(const DirectoryClient& parent, HttpTimeouts timeouts);

  DirectoryClient(const DirectoryClient&) = delete;
  DirectoryClient& operator=(const DirectoryClient&) = delete;

  // Sends `path` (with its query) to `host` ("name[:port]") and reads the answer into `buffer`
  // piece by piece, never past its end. After a complete read, named entity references are
  // rewritten as numeric ones and the rest of the buffer is zeroed.
  HttpResult Request(std::span<char> buffer, std::string_view host, std::string_view path,
                     HttpVerb verb) const;

  // A "POST" of `path` to the directory host, read as Request reads into a buffer of `capacity`
  // bytes, though the buffer only grows as the answer does (nothing of it zero-filled): a lookup
  // is asked for thousands of times in a row. The answer read comes back as text.
  HttpAnswer Post(std::string_view path, std::size_t capacity = kDirectoryAnswerCapacity) const;

  // Shutdown: every request in flight ends within about a second and every later one fails at
  // once, with http_error::kCancelled. There is no way back.
  void Cancel() { cancelled_.store(true, std::memory_order_release); }
  bool Cancelled() const {
    return cancelled_.load(std::memory_order_acquire) ||
           (parent_ != nullptr && parent_->Cancelled());
  }

  const std::string& DirectoryHost() const { return directory_host_; }
  const HttpTimeouts& Timeouts() const { return timeouts_; }

 private:
  HttpResult Perform(CurlTransfer& transfer, std::string_view host, std::string_view path,
                     HttpVerb verb) const;

  const std::string directory_host_;
  const HttpTimeouts timeouts_;
  const DirectoryClient* const parent_ = nullptr;
  std::atomic<bool> cancelled_{false};
};

}  // namespace kestrune
