#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "directory/directory_client.h"

namespace kestrune {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// The part of a GET or POST that the directory requests and the fetch of a whole web address
// share: the easy handle's common settings, reading the answer into a bounded buffer piece by
// piece, ending on cancellation or a stall, turning libcurl's outcome into an error number, and
// rewriting the entities of a complete answer.
//
// One transfer's state, on the requesting thread's stack; libcurl's callbacks run on that same
// thread, inside curl_easy_perform. `client` and `buffer` must outlive it.
class CurlTransfer {
 public:
  CurlTransfer(const DirectoryClient& client, std::span<char> buffer);
  // Reads into `growing`, which grows with the answer up to `limit` bytes (pieces as above), so
  // a short answer costs a short buffer. `growing` ends holding exactly the answer.
  CurlTransfer(const DirectoryClient& client, std::vector<char>& growing, std::size_t limit);

  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Sets what every transfer sets on `handle`: the address, `protocols` ("http" or
  // "http,https") for it and for every redirect, at most 5 redirects, no proxy, user agent
  // "Kestrune", no signals, the client's connect time-out, the read and progress callbacks, and
  // the trusted certificates of SSL_CERT_FILE / SSL_CERT_DIR when those are set.
  // The caller adds the verb and anything of its own. False when libcurl refused a setting.
  bool Configure(CURL* handle, const char* url, const char* protocols);

  // The result of curl_easy_perform's `code`. `answered`: the answer's header had arrived, so a
  // broken or timed-out read still counts as a (partial) answer. `secure`: the address could be
  // https, so the secure channel's failures have their own number.
  HttpResult Finish(CURLcode code, bool answered, bool secure) const;

 private:
  static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user);
  static int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t);
  int ErrorNumber(CURLcode code, bool answered, bool secure) const;
  std::size_t Capacity() const { return growing_ != nullptr ? limit_ : buffer_.size(); }
  // Where the next `count` bytes go; null when a growing buffer could not grow.
  char* Room(std::size_t count);

  const DirectoryClient& client_;
  std::span<char> buffer_;
  std::vector<char>* growing_ = nullptr;  // instead of `buffer_`, when set
  std::size_t limit_ = 0;                 // of `growing_`
  std::size_t filled_ = 0;
  bool stopped_ = false;  // a piece no longer fitted into the buffer
  bool out_of_memory_ = false;
  bool cancelled_ = false;
  bool stalled_ = false;
  std::chrono::steady_clock::time_point last_activity_;
  curl_off_t last_received_ = 0;
};

}  // namespace kestrune
