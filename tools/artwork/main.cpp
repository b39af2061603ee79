// kestrune-artwork: draws the program's pictures and writes them as PNG files. The pictures in
// src/app/resources/images are its output (scripts/make_artwork.sh); edit the drawing here and
// run the script again rather than editing the files.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

const QColor kGreen(60, 150, 60);
const QColor kDarkGreen(28, 92, 36);
const QColor kPink(255, 105, 180);
const QColor kGold(255, 215, 0);

QImage Blank(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A kestrel seen from below, wings spread, in a box of `size` around `centre`.
QPainterPath Kestrel(QPointF centre, qreal size) {
  const qreal s = size / 100.0;
  QPainterPath path;
  path.moveTo(centre + QPointF(0, -22 * s));  // head
  path.cubicTo(centre + QPointF(8 * s, -22 * s), centre + QPointF(10 * s, -12 * s),
               centre + QPointF(9 * s, -6 * s));
  path.cubicTo(centre + QPointF(25 * s, -14 * s), centre + QPointF(40 * s, -16 * s),
               centre + QPointF(50 * s, -4 * s));  // right wing leading edge
  path.cubicTo(centre + QPointF(36 * s, -4 * s), centre + QPointF(24 * s, 2 * s),
               centre + QPointF(10 * s, 10 * s));  // right wing trailing edge
  path.lineTo(centre + QPointF(12 * s, 30 * s));   // tail
  path.lineTo(centre + QPointF(-12 * s, 30 * s));
  path.lineTo(centre + QPointF(-10 * s, 10 * s));
  path.cubicTo(centre + QPointF(-24 * s, 2 * s), centre + QPointF(-36 * s, -4 * s),
               centre + QPointF(-50 * s, -4 * s));
  path.cubicTo(centre + QPointF(-40 * s, -16 * s), centre + QPointF(-25 * s, -14 * s),
               centre + QPointF(-9 * s, -6 * s));
  path.cubicTo(centre + QPointF(-10 * s, -12 * s), centre + QPointF(-8 * s, -22 * s),
               centre + QPointF(0, -22 * s));
  path.closeSubpath();
  return path;
}

// Radio arcs to the right of `origin`.
void Waves(QPainter& painter, QPointF origin, qreal first, qreal step, int count, qreal width) {
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < count; ++i) {
    const qreal r = first + i * step;
    QPen pen(kGold, width, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(QRectF(origin.x() - r, origin.y() - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
  }
}

QImage Logo(int width, int height) {
  QImage image = Blank(width, height);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF disc(4, 2, width - 8, width - 8);
  QRadialGradient glow(disc.center(), disc.width() / 2);
  glow.setColorAt(0, kGreen.lighter(130));
  glow.setColorAt(1, kDarkGreen);
  painter.setPen(QPen(kGold, 4));
  painter.setBrush(glow);
  painter.drawEllipse(disc.adjusted(2, 2, -2, -2));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPath(Kestrel(disc.center() + QPointF(-8, 4), disc.width() * 0.62));
  painter.setBrush(kPink);
  painter.drawEllipse(disc.center() + QPointF(-8, -11), 3.5, 3.5);
  Waves(painter, disc.center() + QPointF(18, 4), 16, 9, 3, 4);
  return image;
}

QImage Banner(int width, int height) {
  QImage image = Blank(width, height);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(height * 58 / 100);
  title.setBold(true);
  title.setItalic(true);
  QPainterPath text;
  text.addText(QPointF(8, height * 66 / 100), title, QStringLiteral("Kestrune"));
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, kGreen.lighter(125));
  fill.setColorAt(1, kDarkGreen);
  painter.setPen(QPen(kGold, 3));
  painter.setBrush(fill);
  painter.drawPath(text);
  QFont subtitle(QStringLiteral("DejaVu Sans"));
  subtitle.setPixelSize(height * 17 / 100);
  subtitle.setBold(true);
  painter.setFont(subtitle);
  painter.setPen(kPink);
  painter.drawText(QPointF(14, height * 90 / 100), QStringLiteral("internet radio in your hand"));
  Waves(painter, QPointF(width - 92, height * 45 / 100), 20, 16, 4, 6);
  return image;
}

QImage Mark(int size) {
  QImage image = Blank(size, size);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kDarkGreen, size / 24.0));
  painter.setBrush(kGold);
  painter.drawEllipse(QRectF(2, 2, size - 4, size - 4));
  // A mast with its signal.
  const qreal cx = size / 2.0;
  QPainterPath mast;
  mast.moveTo(cx, size * 0.30);
  mast.lineTo(cx + size * 0.16, size * 0.82);
  mast.lineTo(cx - size * 0.16, size * 0.82);
  mast.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(kDarkGreen);
  painter.drawPath(mast);
  painter.setBrush(kPink);
  painter.drawEllipse(QPointF(cx, size * 0.28), size * 0.08, size * 0.08);
  painter.setBrush(Qt::NoBrush);
  for (int i = 1; i <= 2; ++i) {
    const qreal r = size * (0.12 + 0.1 * i);
    painter.setPen(QPen(kDarkGreen, size / 18.0, Qt::SolidLine, Qt::RoundCap));
    const QRectF box(cx - r, size * 0.28 - r, 2 * r, 2 * r);
    painter.drawArc(box, 20 * 16, 50 * 16);
    painter.drawArc(box, 110 * 16, 50 * 16);
  }
  return image;
}

// The 24-bit strip the station lists show under SHOUTcast stations: a level meter on green.
QImage ListItem(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, width, 0);
  fill.setColorAt(0, kDarkGreen);
  fill.setColorAt(1, kGreen);
  painter.fillRect(image.rect(), fill);
  painter.setPen(Qt::NoPen);
  const int bars = 18;
  for (int i = 0; i < bars; ++i) {
    const int level = 6 + ((i * 7 + 3) % 11) * 2;
    const int x = 6 + i * (width - 12) / bars;
    painter.setBrush(i % 5 == 4 ? kPink : kGold);
    painter.drawRoundedRect(QRectF(x, height - 3 - level, (width - 12) / bars - 3, level), 1.5,
                            1.5);
  }
  return image;
}

QImage About(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(0, 0, size, size), Logo(250, 250));
  return image;
}

QImage Icon(int size) {
  QImage image = Blank(size, size);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal m = size / 16.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(kGreen);
  painter.drawRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), size / 6.0, size / 6.0);
  painter.setBrush(kPink);
  const QRectF disc(size * 0.18, size * 0.18, size * 0.64, size * 0.64);
  painter.drawEllipse(disc);
  painter.setBrush(kGold);
  const qreal w = disc.width();
  QPolygonF triangle;
  triangle << disc.topLeft() + QPointF(w / 3, w / 4) << disc.topLeft() + QPointF(w / 3, w * 3 / 4)
           << disc.topLeft() + QPointF(w / 3 + (w / 2) * 0.866, w / 2);
  painter.drawPolygon(triangle);
  return image;
}

bool Save(const QImage& image, const QDir& folder, const char* name) {
  const QString path = folder.filePath(QString::fromLatin1(name));
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "Usage: kestrune-artwork OUTPUT_FOLDER\n");
    return 64;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.exists() && !QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  const bool ok =
      Save(Logo(125, 116), folder, "logo.png") && Save(Banner(468, 124), folder, "banner.png") &&
      Save(Mark(73), folder, "mark.png") && Save(ListItem(161, 30), folder, "list-item.png") &&
      Save(About(94), folder, "about.png") && Save(Icon(256), folder, "icon.png") &&
      // The desktop's smaller sizes are drawn, not scaled, so their strokes stay sharp.
      Save(Icon(48), folder, "icon-48.png") && Save(Icon(128), folder, "icon-128.png");
  return ok ? 0 : 1;
}
