#include "station_header.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kestrune::testbed {
namespace {

// nginx/1.22.1, as Debian 12 ships it.
constexpr std::string_view kNginxServer = "nginx/1.22.1";

// nginx's own reason phrase: the page says "302 Found", the status line "302 Moved Temporarily".
std::string_view NginxReason(int status) {
  return status == 302 ? "Moved Temporarily" : NginxPageTitle(status);
}

// "Sun, 06 Nov 1994 08:49:37 GMT", in English whatever the locale.
std::string HttpDate(std::time_t now) {
  constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kDays[static_cast<std::size_t>(utc.tm_wday) % kDays.size()], utc.tm_mday,
                kMonths[static_cast<std::size_t>(utc.tm_mon) % kMonths.size()], utc.tm_year + 1900,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// What nginx sends for "return CODE URL;" to an HTTP/1.0 request: its headers in its order, the
// Location last, then its page, every line ending CR LF.
std::string NginxAnswer(const StationConfig& config, std::time_t now) {
  const std::string status = std::to_string(config.status);
  const std::string title = status + " " + std::string(NginxPageTitle(config.status));
  const std::string page = "<html>\r\n<head><title>" + title +
                           "</title></head>\r\n<body>\r\n<center><h1>" + title +
                           "</h1></center>\r\n<hr><center>" + std::string(kNginxServer) +
                           "</center>\r\n</body>\r\n</html>\r\n";
  const std::string reason =
      config.reason.empty() ? std::string(NginxReason(config.status)) : config.reason;
  std::string answer =
      "HTTP/1.1 " + status + " " + reason + "\r\nServer: " + std::string(kNginxServer) +
      "\r\nDate: " + HttpDate(now) +
      "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
      "\r\nConnection: close\r\n";
  if (!config.location.empty()) {
    answer += "Location: " + config.location + "\r\n";
  }
  return answer + "\r\n" + page;
}

}  // namespace

std::string_view NginxPageTitle(int status) {
  switch (status) {
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    default:
      return "";
  }
}

std::string DefaultReason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

std::string StationConfig::ContentType() const {
  if (!content_type.empty()) {
    return content_type;
  }
  switch (audio.codec) {
    case Codec::kAac:
      return "audio/aacp";
    case Codec::kVorbis:
      return "application/ogg";
    case Codec::kOpus:
      return "audio/ogg";
    case Codec::kMp3:
      break;
  }
  return "audio/mpeg";
}

std::string BuildStationHeader(const StationConfig& config, bool metadata_requested,
                               std::time_t now) {
  if (config.dialect == Dialect::kNginx) {
    return NginxAnswer(config, now);
  }
  const std::string eol = config.lf_only ? "\n" : "\r\n";
  const bool icy = config.dialect == Dialect::kIcy;
  std::string reason = config.reason.empty() ? DefaultReason(config.status) : config.reason;
  std::string header =
      (icy ? "ICY " : "HTTP/1.0 ") + std::to_string(config.status) + " " + reason + eol;
  auto line = [&header, &eol](std::string_view key, std::string_view value) {
    header.append(key).append(value).append(eol);
  };
  const std::string content_key = icy ? "content-type:" : "Content-Type:";
  const std::string content_gap = icy ? "" : " ";
  for (int i = 0; header.size() < config.notice_padding; ++i) {
    line("icy-notice1:", "<BR>Notice " + std::to_string(i) +
                             ": this stream is brought to you by a long line of sponsors<BR>");
  }

  if (config.status != 200) {
    if (!config.location.empty()) {
      line("Location: ", config.location);
    }
    line(content_key, content_gap + "text/html");
    header.append(eol);
    header.append("<html><body><h1>" + std::to_string(config.status) + " " + reason +
                  "</h1></body></html>");
    return header;
  }

  // SHOUTcast puts the content type among its icy lines, an HTTP server right after the status.
  auto content_type = [&] {
    switch (config.content_type_line) {
      case ContentTypeLine::kNormal:
        line(content_key, content_gap + config.ContentType());
        break;
      case ContentTypeLine::kEmpty:
        line(content_key, "");
        break;
      case ContentTypeLine::kBlank:
        line(content_key, " ");
        break;
      case ContentTypeLine::kAbsent:
        break;
    }
  };
  if (!icy) {
    content_type();
  }
  if (!config.notice1.empty()) {
    line("icy-notice1:", config.notice1);
  }
  if (!config.notice2.empty()) {
    line("icy-notice2:", config.notice2);
  }
  if (!config.name.empty()) {
    line("icy-name:", config.name);
  }
  if (!config.genre.empty()) {
    line("icy-genre:", config.genre);
  }
  if (!config.url.empty()) {
    line("icy-url:", config.url);
  }
  if (icy) {
    content_type();
  }
  line("icy-pub:", config.is_public ? "1" : "0");
  if (metadata_requested && config.InterleavesMetadata()) {
    line("icy-metaint:", std::to_string(config.metaint));
  }
  line("icy-br:", std::to_string(config.audio.bitrate_kbps));
  if (config.ice_audio_info) {
    line("ice-audio-info:", "ice-samplerate=" + std::to_string(config.audio.sample_rate) +
                                ";ice-bitrate=" + std::to_string(config.audio.bitrate_kbps) +
                                ";ice-channels=" + std::to_string(config.audio.channels));
  }
  if (!icy) {
    line("Cache-Control: ", "no-cache");
  }
  for (const std::string& extra : config.extra_headers) {
    line(extra, "");
  }
  header.append(eol);
  return header;
}

std::string Utf8ToLatin1(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
      i += 2;
    } else {
      out.push_back('?');
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) {
        ++i;
      }
    }
  }
  return out;
}

std::string BuildMetadataText(const StationConfig& config, std::string_view title) {
  std::string text = "StreamTitle='";
  text.append(config.latin1_titles ? Utf8ToLatin1(title) : std::string(title));
  text.append("';StreamUrl='").append(config.stream_url).append("';");
  return text;
}

std::string BuildMetadataBlock(std::string_view text) {
  constexpr std::size_t kMaxText = 255 * 16;
  text = text.substr(0, std::min(text.size(), kMaxText));
  std::size_t units = (text.size() + 15) / 16;
  std::string block(1 + units * 16, '\0');
  block[0] = static_cast<char>(units);
  std::copy(text.begin(), text.end(), block.begin() + 1);
  return block;
}

}  // namespace kestrune::testbed
