#include "stream/stream_format.h"

#include "platform/text_convert.h"

namespace kestrune {

std::string_view CodecName(AudioCodec codec) {
  switch (codec) {
    case AudioCodec::kMp3:
      return "mp3";
    case AudioCodec::kAac:
      return "aac";
    case AudioCodec::kVorbis:
      return "ogg-vorbis";
    case AudioCodec::kOpus:
      return "ogg-opus";
    case AudioCodec::kNone:
      break;
  }
  return "";
}

FormatHint HintFromContentType(const std::optional<std::string>& content_type) {
  if (!content_type) {
    return FormatHint::kNone;
  }
  // Only the media type counts, not parameters such as "; charset=".
  const std::string_view type = *content_type;
  const std::string_view media = TrimBlanks(type.substr(0, type.find(';')));
  for (const std::string_view aac : {"audio/aac", "audio/aacp", "audio/x-aac", "audio/mp4",
                                     "audio/x-m4a", "audio/vnd.dlna.adts"}) {
    if (EqualsIgnoreAsciiCase(media, aac)) {
      return FormatHint::kAac;
    }
  }
  if (StartsWithIgnoreAsciiCase(media, "application/ogg") ||
      StartsWithIgnoreAsciiCase(media, "audio/ogg") ||
      StartsWithIgnoreAsciiCase(media, "audio/x-ogg") ||
      StartsWithIgnoreAsciiCase(media, "audio/opus") ||
      StartsWithIgnoreAsciiCase(media, "audio/vorbis")) {
    return FormatHint::kOgg;
  }
  if (StartsWithIgnoreAsciiCase(media, "audio/mpeg") ||
      StartsWithIgnoreAsciiCase(media, "audio/mp3") ||
      StartsWithIgnoreAsciiCase(media, "audio/x-mpeg")) {
    return FormatHint::kMpeg;
  }
  return FormatHint::kNone;
}

}  // namespace kestrune
