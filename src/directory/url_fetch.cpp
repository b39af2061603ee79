#include "directory/url_fetch.h"

#include <curl/curl.h>

#include "directory/curl_transfer.h"

namespace kestrune {

HttpResult FetchWebAddress(const DirectoryClient& client, std::span<char> buffer,
                           const WebAddress& address, const FetchOptions& options) {
  HttpResult result;
  if (client.Cancelled()) {
    result.error = http_error::kCancelled;
    return result;
  }
  if (!InitializeHttpClient()) {
    result.error = http_error::kInternal;
    return result;
  }
  CurlEasy handle(curl_easy_init());
  if (!handle) {
    result.error = http_error::kInternal;
    return result;
  }
  CurlTransfer transfer(client, buffer);

  CURL* h = handle.get();
  bool set = transfer.Configure(h, address.url.c_str(), "http,https");
  set &= curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  // A server that trickles is never silent long enough to count as stalled.
  set &= curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                          static_cast<long>(client.Timeouts().total.count())) == CURLE_OK;
  if (!options.ca_file.empty()) {
    set &= curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str()) == CURLE_OK;
  }
  if (!set) {
    result.error = http_error::kInternal;
    return result;
  }

  const CURLcode code = curl_easy_perform(h);
  // Once a status line has arrived, a broken read still counts as a (partial) answer.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return transfer.Finish(code, status != 0, /*secure=*/true);
}

}  // namespace kestrune
