#pragma once

#include <string>

#include "model/station_record.h"

namespace kestrune {

// Error numbers of a directory or feed request: 0 for success, otherwise one stable number per
// kind of failure. The numbers are those the handheld's internet functions used for the same
// failures, so 12037 keeps its meaning (a server certificate whose date is not valid).
namespace http_error {
inline constexpr int kOk = 0;
inline constexpr int kTimeout = 12002;     // no connection or no answer within the time-out
inline constexpr int kInternal = 12004;    // the HTTP library could not start the request
inline constexpr int kInvalidUrl = 12005;  // host or path unusable
inline constexpr int kUnsupportedScheme = 12006;
inline constexpr int kNameNotResolved = 12007;
inline constexpr int kCancelled = 12017;          // cancelled at shutdown
inline constexpr int kCannotConnect = 12029;      // refused or unreachable
inline constexpr int kConnectionAborted = 12030;  // closed before an answer came
inline constexpr int kCertificateDateInvalid = 12037;
inline constexpr int kInvalidServerResponse = 12152;
inline constexpr int kRedirectFailed = 12156;
// The secure channel could not be set up (handshake or certificate refused).
inline constexpr int kSecureChannel = 12157;
}  // namespace http_error

// The message box the refresh worker's failures produce (error icon, OK button).
struct DirectoryErrorBox {
  std::string caption;
  std::string text;
};

// Pure: the box for a failed directory request made with `identity`. A missing identity explains
// any failure, so it is named first.
DirectoryErrorBox DirectoryErrorBoxFor(int error, const OptionalText& identity);

}  // namespace kestrune
