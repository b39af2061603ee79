#include "directory/community_servers.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <random>
#include <system_error>
#include <thread>

namespace kestrune {
namespace {

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

void RandomShuffle(std::vector<std::string>& names) {
  std::random_device seed;
  std::mt19937 generator(seed());
  std::shuffle(names.begin(), names.end(), generator);
}

// "https://host:port" → "host:port".
std::string HostOf(const std::string& base) {
  const std::size_t scheme = base.find("://");
  const std::string host = scheme == std::string::npos ? base : base.substr(scheme + 3);
  return host.substr(0, host.find('/'));
}

}  // namespace

std::vector<std::string> ResolveServerNames(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), "443", &hints, &found) != 0) {
    return {};
  }
  const AddrInfoList list(found);
  std::vector<std::string> names;
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    char host[NI_MAXHOST] = {};
    if (getnameinfo(entry->ai_addr, entry->ai_addrlen, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) == 0 &&
        std::find(names.begin(), names.end(), host) == names.end()) {
      names.emplace_back(host);
    }
  }
  return names;
}

CommunityServers::CommunityServers(std::string base) : resolved_(true) {
  candidates_.push_back(std::move(base));
}

CommunityServers::CommunityServers(Resolver resolve, Shuffle shuffle)
    : resolve_(std::move(resolve)),
      shuffle_(shuffle ? std::move(shuffle) : Shuffle(RandomShuffle)) {}

struct CommunityServers::Lookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;               // guarded by mutex
  std::vector<std::string> names;  // guarded by mutex; set once done
};

bool CommunityServers::AwaitServers(const Cancelled& cancelled) {
  std::shared_ptr<Lookup> lookup;
  {
    std::lock_guard lock(mutex_);
    if (resolved_) {
      return true;
    }
    if (!lookup_) {
      lookup_ = std::make_shared<Lookup>();
      try {
        // Detached: a cancelled request leaves it to finish on its own; it holds only the
        // lookup and its own copy of the resolver.
        std::thread([resolve = resolve_, lookup = lookup_] {
          std::vector<std::string> names = resolve();
          std::lock_guard done_lock(lookup->mutex);
          lookup->names = std::move(names);
          lookup->done = true;
          lookup->finished.notify_all();
        }).detach();
      } catch (const std::system_error&) {
        lookup_.reset();  // no thread to spare: as a resolution that found nothing
        return true;
      }
    }
    lookup = lookup_;
  }
  std::vector<std::string> names;
  {
    std::unique_lock lock(lookup->mutex);
    // A cancel has no way to wake this wait, so it is looked at a few times a second.
    while (!lookup->finished.wait_for(lock, std::chrono::milliseconds(100),
                                      [&lookup] { return lookup->done; })) {
      if (cancelled && cancelled()) {
        return false;
      }
    }
    names = lookup->names;
  }
  std::lock_guard lock(mutex_);
  if (lookup_ == lookup) {  // the first waiter to see it done takes the names
    lookup_.reset();
    TakeNames(std::move(names));
  }
  return true;
}

void CommunityServers::TakeNames(std::vector<std::string> names) {
  // A resolution that found nothing (offline) is tried again by the next request.
  if (names.empty()) {
    return;
  }
  shuffle_(names);
  for (std::string& name : names) {
    candidates_.push_back(name.find("://") == std::string::npos ? "https://" + name
                                                                : std::move(name));
  }
  resolved_ = true;
}

std::optional<std::string> CommunityServers::Current(const Cancelled& cancelled) {
  if (!AwaitServers(cancelled)) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  for (const std::string& candidate : candidates_) {
    if (!failed_.contains(candidate)) {
      return candidate;
    }
  }
  // Every one failed (the machine was offline, most likely): this request gives up, the next
  // one tries them all again.
  failed_.clear();
  return std::nullopt;
}

void CommunityServers::Failed(const std::string& base) {
  std::lock_guard lock(mutex_);
  if (candidates_.size() > 1) {
    failed_.insert(base);
  }
}

std::optional<std::string> CommunityServers::HeldName() const {
  std::lock_guard lock(mutex_);
  for (const std::string& candidate : candidates_) {
    if (!failed_.contains(candidate)) {
      return HostOf(candidate);
    }
  }
  return std::nullopt;
}

}  // namespace kestrune
