#pragma once

namespace kestrune {

// How a stream session ended; also the stream thread's exit code. 0 after a stop request or a
// finished probe; every other value is a failure that the session posts with UM_STREAM_ENDED.
enum class StreamResult : int {
  kStopped = 0,
  kResolveFailed = 1,
  kConnectFailed = 2,
  kSendFailed = 3,
  kAddressConversion = 4,  // kept for the message table; no session produces it
  kReceiveError = 5,
  kConnectionClosed = 6,
  kNoHeaderMemory = 7,
  kNoReceiveBuffer = 8,
  kBadRequest = 9,           // status 400
  kServiceUnavailable = 10,  // status 401
  kNotFound = 11,            // status 404
  kStatusError = 12,         // any other status but 200 and a redirect
  kNoChunkBuffer = 13,
  kNoMetadataBuffer = 14,
  kNoMetadataHolder = 15,
  kNoPlaybackEvent = 16,
  kNoGraphThread = 17,
  kNoChunkPool = 18,
  kUnsupportedFormat = 19,
  // A redirect (301, 302, 303, 307, 308) that cannot be followed: no Location, or none that is a
  // station address, an address met before on the way, or a sixth redirect in a row.
  kRedirected = 20,
  // 21 is left free: it stands for an unknown code ("Error code: 21") in the message table.
  kPlaybackFailed = 22,  // the playback graph ended on its own: no decoder, no audio device...
  // https: the TLS handshake failed (the server closed, stalled past the handshake limit, or
  // spoke no TLS)...
  kSecureChannelFailed = 23,
  // ...or the station's certificate did not verify (unknown issuer, another host, expired).
  kCertificateUntrusted = 24,
  // The playback graph found no decoder installed for the stream's format: MPEG audio, AAC, or
  // Ogg (Vorbis and Opus). Each names the package that brings one.
  kNoMp3Decoder = 25,
  kNoAacDecoder = 26,
  kNoOggDecoder = 27,
};

constexpr int ToCode(StreamResult result) {
  return static_cast<int>(result);
}

}  // namespace kestrune
