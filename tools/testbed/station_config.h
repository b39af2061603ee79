#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "audio_format.h"

namespace kestrune::testbed {

// How the status line reads: SHOUTcast's "ICY 200 OK" or an HTTP server's "HTTP/1.0 200 OK";
// or the whole answer of nginx in front of a stream host handing the listener on to another
// address ("return 302 URL;"), which takes a redirect status only.
enum class Dialect { kIcy, kHttp, kNginx };

// How the content type line is sent.
enum class ContentTypeLine {
  kNormal,  // "content-type:<content_type>"
  kAbsent,  // no line at all
  kEmpty,   // the key with nothing after the colon
  kBlank,   // the key with one blank after the colon
};

// One station of the test bed: where it is, what it answers and which faults it shows. A plain
// value; the defaults make a well-behaved SHOUTcast station.
struct StationConfig {
  std::string path;             // request path it answers, e.g. "/texas-country"
  bool path_is_prefix = false;  // answers every path that starts with `path`

  // Answer header.
  Dialect dialect = Dialect::kIcy;
  int status = 200;
  std::string reason;  // empty: the usual phrase for `status`
  // Sent as "Location:" with a 3xx status; "{host}" and "{tls-host}" in it stand for the test
  // bed's own "127.0.0.1:PORT" and that of its TLS listener.
  std::string location;
  ContentTypeLine content_type_line = ContentTypeLine::kNormal;
  std::string content_type;  // empty: the usual type of the codec (see ContentType())
  std::string name;
  std::string genre;
  std::string url;  // icy-url
  std::string notice1;
  std::string notice2;
  bool is_public = true;
  bool ice_audio_info = false;             // adds an Icecast "ice-audio-info:" line
  std::vector<std::string> extra_headers;  // sent as they are, before the blank line
  // About this many bytes of "icy-notice1:" filler lines right after the status line, as some
  // stations send kilobytes of notices before their other lines.
  std::size_t notice_padding = 0;
  bool lf_only = false;  // lines and the header end with LF alone
  // Splits the header into two writes at this byte (negative: counted from the end) with a
  // pause of `split_pause_ms` between; 0 sends it in one write.
  int split_header_at = 0;
  int split_pause_ms = 200;

  // Audio and metadata.
  AudioFormat audio;
  int metaint = 16000;  // 0: never interleave metadata; Ogg stations never do
  std::vector<std::string> titles;
  std::string stream_url;          // StreamUrl of the metadata
  double title_seconds = 4.0;      // the title moves on after this much audio
  bool latin1_titles = false;      // titles go out as Latin-1 bytes instead of UTF-8
  bool split_meta_length = false;  // each metadata length byte ends a write, then a short pause
  // When not empty, metadata is sent only when the request names the header exactly so
  // ("Icy-MetaData"), letter for letter, as Liquidsoap's harbor does.
  std::string metadata_header;
  std::size_t burst_bytes = 65536;  // sent at once; afterwards the audio is paced in real time
  // Ogg: the connection begins halfway through a logical stream, without its header pages.
  bool start_mid_stream = false;

  // Faults.
  bool not_audio = false;         // the body is bytes of no audio format at all, paced as audio
  std::size_t garbage_bytes = 0;  // non-MP3 bytes before the first frame
  // Bytes sent in the same write as the header, before the audio (and before the garbage); they
  // count as audio towards the first metadata block.
  std::string body_prefix;
  std::size_t close_after = 0;  // closes after this many audio bytes; 0: never
  bool reset_on_close = false;  // ends that connection with a reset (RST) instead of a FIN
  // Answers only this many requests (0: every one); later ones are closed unanswered, as by a
  // station gone for good.
  std::size_t answers = 0;
  bool stall_after_header = false;
  std::size_t stall_at = 0;  // after this many audio bytes, sends nothing for `stall_seconds`
  double stall_seconds = 0.0;
  bool never_answer = false;  // accepts the connection and never sends a byte

  // The content type line's value: the station's own, or what servers send for its codec
  // ("audio/mpeg", SHOUTcast's "audio/aacp", Icecast's "application/ogg" for Vorbis and
  // "audio/ogg" for Opus).
  std::string ContentType() const;
  // Icecast sends Ogg without interleaved metadata: the titles travel inside the stream.
  bool InterleavesMetadata() const { return metaint > 0 && !IsOgg(audio.codec); }
};

// The reason phrase a server usually sends with `status`.
std::string DefaultReason(int status);

}  // namespace kestrune::testbed
