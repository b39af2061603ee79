#include "directory/community_servers.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <memory>
#include <random>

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

void CommunityServers::ResolveOnce() {
  if (resolved_) {
    return;
  }
  std::vector<std::string> names = resolve_();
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

std::optional<std::string> CommunityServers::Current() {
  std::lock_guard lock(mutex_);
  ResolveOnce();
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
