#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// Most station web pages hand out a playlist file (PLS, M3U or XSPF) rather than the stream
// itself; these read one. HLS playlists are not read: their entries are pieces of a stream, not
// stations.

// The largest playlist read; a longer answer is no playlist.
inline constexpr std::size_t kMaxPlaylistBytes = 65536;

// Whether a station's answer is a playlist: its content type (compared without letter case and
// without parameters) is one of the playlist types, or the address's path ends in .pls, .m3u or
// .xspf and the answer is not audio. An answer without a content type counts as audio, as the
// player plays it. `path` may carry a query, which is not part of the test. Pure function.
bool IsPlaylistAnswer(const std::optional<std::string>& content_type, std::string_view path);

struct PlaylistEntry {
  std::string url;    // "http://" or "https://" and printable ASCII only: the stream's address
  std::string title;  // UTF-8 without control characters (a tab is a blank); empty when none
  friend bool operator==(const PlaylistEntry&, const PlaylistEntry&) = default;
};

struct PlaylistReading {
  std::vector<PlaylistEntry> entries;  // the playable entries, in the playlist's order
  // Entries that are no station address: another scheme, a relative path, a blank or control
  // character inside, a user name or password before the host, no host.
  std::size_t refused = 0;
  bool is_text = true;  // false for bytes that are no text (a NUL byte)
};

// Reads a playlist's body. The kind comes from the text itself ("[playlist]" starts a PLS, an XML
// document with a <playlist> element is XSPF, anything else is read as M3U), since servers often
// send playlists with a wrong content type. Each line (PLS, M3U) or each piece of XML text from one
// "<" to the next (XSPF) that is not UTF-8 is read as Windows-1252 on its own, so one Latin-1
// title leaves the UTF-8 titles beside it as they are.
// PLS entries come in the order of their numbers (File1 before File2); an M3U title comes from
// the "#EXTINF:" line before its entry. Pure function of outside input, safe on any thread.
PlaylistReading ParsePlaylist(std::string_view body);

}  // namespace kestrune
