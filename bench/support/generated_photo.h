/*
 * Paints a seeded picture in memory, roughens its pixels and returns them as JPEG bytes; each call
 * keeps its state in locals, so the benchmarks can run it from several threads through
 * blockingMap.
 */
#pragma once

// A photo-like 4000 × 3000 picture for the image benchmarks: soft gradients, a few shapes and
// some grain, different for every seed, saved as a 4:2:0 JPEG at quality 90 as cameras do.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <turbojpeg.h>

#include <algorithm>

namespace vellora::bench {

inline QByteArray generatedPhoto(quint32 seed) {
  // Colours, shapes and grain all draw from this one sequence, so an added or moved draw changes
  // everything after it.
  QRandomGenerator random(seed);
  QImage image(4000, 3000, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 4000, 3000);
  sky.setColorAt(0, QColor::fromHsv(random.bounded(360), 120, 230));
  sky.setColorAt(1, QColor::fromHsv(random.bounded(360), 200, 90));
  painter.fillRect(image.rect(), sky);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 40; ++i) {
    painter.setBrush(
        QColor::fromHsv(random.bounded(360), random.bounded(256), random.bounded(256), 160));
    // Radii run from 50 to 699, so shapes near an edge are cut off there.
    painter.drawEllipse(QPointF(random.bounded(4000), random.bounded(3000)),
                        random.bounded(50, 700), random.bounded(50, 700));
  }
  // Painting has to finish before the loop below writes to the pixels directly.
  painter.end();
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Gives -8 to 7, added alike to all three channels: 250 + 7 is clamped to 255.
      const int grain = static_cast<int>(random.generate() & 15) - 8;
      const QRgb p = line[x];
      line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                     std::clamp(qBlue(p) + grain, 0, 255));
    }
  }
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // BGRX is how Format_RGB32 lies in memory on little-endian machines; with `out` null, TurboJPEG
  // allocates the buffer.
  tjCompress2(handle, image.constBits(), image.width(), static_cast<int>(image.bytesPerLine()),
              image.height(), TJPF_BGRX, &out, &size, TJSAMP_420, 90, 0);
  // Copies the data, so TurboJPEG's buffer can be freed next.
  QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

}  // namespace vellora::bench
