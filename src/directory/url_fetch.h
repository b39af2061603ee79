#pragma once

#include <span>
#include <string>

#include "directory/directory_client.h"
#include "directory/web_address.h"

namespace kestrune {

struct FetchOptions {
  // Certificates to trust for https instead of the system's (tests bring their own).
  std::string ca_file;
};

// GET of a whole web address with its own scheme and port (http or https; redirects followed
// within those two), for answers that do not come from the directory host, such as podcast
// feeds. The answer is read and bounded exactly as DirectoryClient::Request reads it: pieces of
// 8192 bytes, each only when it fits whole into `buffer`, and only a complete answer has its
// named entity references rewritten and the rest of the buffer zeroed.
//
// It uses the client's time-outs (the overall limit too) and ends within about a second once the
// client is cancelled.
// Safe on any thread; `client` must outlive the call.
HttpResult FetchWebAddress(const DirectoryClient& client, std::span<char> buffer,
                           const WebAddress& address, const FetchOptions& options = {});

}  // namespace kestrune
