#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace kestrune {

// How many of the first characters of `text` fit in `width` pixels.
using FitCount = std::function<qsizetype(QStringView text, int width)>;

// The lines `text` takes when it is word-wrapped at `width`: a line that does not fit breaks
// after the last blank (any character of code 32 or less) up to and including the first
// character that does not fit, or at that character when the line has no blank. Every line
// holds at least one character. Line-break characters are measured like any other here; the
// count adds them separately (CountLines).
std::vector<QStringView> WrapLines(QStringView text, int width, const FitCount& fit);

// The number of lines `text` needs at `width`: the wrapped lines plus one per line break of the
// whole text, where a carriage return, a line feed and a CR LF pair each count once.
int CountLines(QStringView text, int width, const FitCount& fit);

// The lines `text` is drawn on at `width`: the wrapped lines, each cut again at its line breaks
// (a CR LF pair is one break, also where the wrap falls between its two characters), without
// the break characters. There are exactly CountLines of them, so what is drawn fills the height
// that was counted.
std::vector<QStringView> DrawnLines(QStringView text, int width, const FitCount& fit);

// How many characters of `text` fit in `width` pixels in `metrics`' font.
qsizetype FitCountOf(const QFontMetrics& metrics, QStringView text, int width);

// How many lines a text takes and how high one of them is.
struct TextLines {
  int count = 1;
  int line_height = 0;  // the height of the measured text
};

// CountLines measured in `metrics`' font, with the height of one line.
TextLines MeasureLines(const QFontMetrics& metrics, const QString& text, int width);

}  // namespace kestrune
