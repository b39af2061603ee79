#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stream/stream_format.h"

namespace kestrune {

// What a station's response header says, built up by ParseIcyHeader() from one or more received
// blocks. A plain value: the stream thread owns its own; a copy travels with UM_STREAM_HEADER and
// then belongs to the receiver. Texts are UTF-8 (converted with NetworkToUtf8); none means the
// header never named the field. Field names follow the station protocol's vocabulary.
struct IcyHeader {
  std::int32_t status_code = 0;    // 0 until a status line is seen
  std::int32_t bitrate = 0;        // icy-br, kbit/s
  std::int32_t meta_interval = 0;  // icy-metaint: audio bytes between two metadata blocks
  std::optional<std::string> notice1{};
  std::optional<std::string> notice2{};
  std::optional<std::string> name{};
  std::optional<std::string> genre{};
  std::optional<std::string> url{};
  std::optional<std::string> content_type{};
  std::optional<std::string> status_text{};  // the reason phrase after the status code
  std::optional<std::string> location{};     // where a redirect leads, as the server wrote it
  bool is_public = false;                    // icy-pub:1
  // Set by an "HTTP/" status line; cleared by a line that begins with icy- or ice-, because
  // streaming servers of the Icecast kind answer "HTTP/1.0 200 OK" and are radio stations all the
  // same.
  bool is_plain_http = false;
  // Not part of the header: what a probe that looked at the first audio bytes found them to be
  // (StreamSession::probe_audio); kNone when it did not look or could not tell in time, and
  // `format_refused` when the bytes were of no format it knows.
  AudioCodec format = AudioCodec::kNone;
  bool format_refused = false;

  // Back to a new header: numbers and flags 0, every text none.
  void Clear() { *this = IcyHeader{}; }

  // The copy handed to a window: like the original, except that empty texts become none. A blank
  // content type stays blank: the player refuses it, so a probe's reader must see it.
  IcyHeader Copy() const;

  bool operator==(const IcyHeader&) const = default;
};

// The longest response header a station may send; no real station comes near it.
inline constexpr std::size_t kMaxIcyHeaderBytes = 16384;

// Reads one received block (or everything received so far) into `header`. Fields the block does
// not mention keep their values, so a header can be built from several blocks in a row. Returns
// the offset of the first byte after the header (the first audio byte) when the block holds the
// end of the header: the first blank line, CR LF CR LF or LF LF, whichever comes first, searched
// up to the block's first NUL byte; none otherwise. Only the header's own lines are examined (at
// most its first kMaxIcyHeaderBytes bytes, each line up to 1023 bytes): body bytes after the
// blank line never change a field. Only a line that begins with "icy-" or "ice-" (any case)
// clears is_plain_http. Pure function.
std::optional<std::size_t> ParseIcyHeader(std::string_view block, IcyHeader& header);

// The value of the decimal digits at the very start of `text`; stops at the first byte that is
// not '0'..'9' (blanks and signs included); no digit gives 0. Wraps in 32 bits like the
// protocol's own readers, so callers check for the values they can use.
std::int32_t ParseDecimalPrefix(std::string_view text);

}  // namespace kestrune
