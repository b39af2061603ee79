#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrune {

// The community directory's public servers are found through one DNS name that lists them all.
inline constexpr const char* kCommunityServersName = "all.api.radio-browser.info";

// Resolves every A and AAAA address of `name` and looks up each address's host name (TLS needs
// the name, not the address); the names in answer order, each once. Blocks for as long as the
// system's resolver takes. Any thread.
std::vector<std::string> ResolveServerNames(const std::string& name);

// Which server of the community directory the requests go to. The candidates are base addresses
// ("https://host[:port]"). Either one given server, or the servers a resolver lists, shuffled so
// the load spreads, found on the first request (never on the UI thread). A server that failed is
// skipped for the rest of the run; none is the only choice unless only one was given.
//
// Any thread. The resolver runs on a thread of its own that a cancelled request abandons (the
// system's resolver cannot be interrupted), so neither a Close nor a caller of HeldName() waits on
// DNS; a second request waits for the resolution already under way instead of making its own.
class CommunityServers {
 public:
  using Resolver = std::function<std::vector<std::string>()>;
  using Shuffle = std::function<void(std::vector<std::string>&)>;
  using Cancelled = std::function<bool()>;

  // One given server.
  explicit CommunityServers(std::string base);
  // Servers found by `resolve` (host names become "https://NAME"), put in order by `shuffle`
  // (a random order unless a test gives its own).
  CommunityServers(Resolver resolve, Shuffle shuffle = {});

  // The server to try next, or none when every one has failed, none was found, or `cancelled`
  // turned true while the servers were being looked for.
  std::optional<std::string> Current(const Cancelled& cancelled = {});
  // `base` did not answer: skipped from now on (a given one server is kept, as there is no
  // other).
  void Failed(const std::string& base);
  // The current server's host name, for the About screen; none before one was found.
  std::optional<std::string> HeldName() const;

 private:
  struct Lookup;  // one resolution, shared with the thread that makes it

  // Waits for the servers to be found, unless found already; false when cancelled first.
  bool AwaitServers(const Cancelled& cancelled);
  void TakeNames(std::vector<std::string> names);  // caller holds mutex_

  const Resolver resolve_;
  const Shuffle shuffle_;
  mutable std::mutex mutex_;
  bool resolved_ = false;                // guarded by mutex_
  std::shared_ptr<Lookup> lookup_;       // guarded by mutex_: the resolution under way
  std::vector<std::string> candidates_;  // guarded by mutex_
  std::set<std::string> failed_;         // guarded by mutex_
};

}  // namespace kestrune
