#include "app/screens/line_count.h"

namespace kestrune {
namespace {

constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kLineFeed = u'\n';

bool IsBlank(QChar c) {
  return c.unicode() <= 32;
}

int CountLineBreaks(QStringView text) {
  int breaks = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == kCarriageReturn) {
      ++breaks;
      if (i + 1 < text.size() && text[i + 1].unicode() == kLineFeed) {
        ++i;  // the pair is one break
      }
    } else if (c == kLineFeed) {
      ++breaks;
    }
  }
  return breaks;
}

}  // namespace

std::vector<QStringView> WrapLines(QStringView text, int width, const FitCount& fit) {
  std::vector<QStringView> lines;
  QStringView rest = text;
  while (true) {
    const qsizetype fitting = fit(rest, width);
    if (fitting >= rest.size()) {
      lines.push_back(rest);
      return lines;
    }
    // The first character that does not fit may itself be the blank to break after.
    qsizetype cut = fitting;
    for (qsizetype i = fitting; i >= 0; --i) {
      if (IsBlank(rest[i])) {
        cut = i + 1;
        break;
      }
    }
    if (cut == 0) {
      cut = 1;  // not even one character fits: it gets a line of its own
    }
    lines.push_back(rest.first(cut));
    rest = rest.sliced(cut);
    if (rest.isEmpty()) {
      return lines;
    }
  }
}

std::vector<QStringView> DrawnLines(QStringView text, int width, const FitCount& fit) {
  std::vector<QStringView> drawn;
  for (const QStringView line : WrapLines(text, width, fit)) {
    const qsizetype offset = line.data() - text.data();
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
      const char16_t c = line[i].unicode();
      if (c == kLineFeed && i == 0 && offset > 0 && text[offset - 1].unicode() == kCarriageReturn) {
        start = 1;  // the second half of a pair whose break was drawn on the line before
        continue;
      }
      if (c != kCarriageReturn && c != kLineFeed) {
        continue;
      }
      drawn.push_back(line.sliced(start, i - start));
      if (c == kCarriageReturn && i + 1 < line.size() && line[i + 1].unicode() == kLineFeed) {
        ++i;
      }
      start = i + 1;
    }
    drawn.push_back(line.sliced(start));
  }
  return drawn;
}

int CountLines(QStringView text, int width, const FitCount& fit) {
  return static_cast<int>(WrapLines(text, width, fit).size()) + CountLineBreaks(text);
}

qsizetype FitCountOf(const QFontMetrics& metrics, QStringView text, int width) {
  // The widest prefix that fits; advances only grow with more characters.
  qsizetype low = 0;
  qsizetype high = text.size();
  while (low < high) {
    const qsizetype middle = (low + high + 1) / 2;
    if (metrics.horizontalAdvance(text.first(middle).toString()) <= width) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

TextLines MeasureLines(const QFontMetrics& metrics, const QString& text, int width) {
  const FitCount fit = [&metrics](QStringView part, int limit) {
    return FitCountOf(metrics, part, limit);
  };
  return TextLines{CountLines(text, width, fit), metrics.height()};
}

}  // namespace kestrune
