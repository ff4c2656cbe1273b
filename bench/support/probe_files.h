#pragma once

// What the media benchmarks share: a set of JPEGs to probe, made by the probe tests'
// fixtures, and timing that runs each side once untimed first.

#include "tests/host/probe/probe_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace vellora::bench {

// `count` JPEGs in <dir>/jpeg (IMG_00000.jpg …): one 1600 × 1200 picture (<dir>/base.jpg),
// copied with its own EXIF block per file (a capture date that moves by a minute, its
// offset, an orientation and an Apple content identifier). Empty when a file cannot be made.
inline QStringList makeProbeJpegs(const QString& dir, int count) {
  namespace fx = vellora::testing::probe;
  const QString folder = dir + QStringLiteral("/jpeg");
  const QString base = dir + QStringLiteral("/base.jpg");
  if (!QDir().mkpath(folder) || !fx::writeImage(base, {1600, 1200})) return {};
  QStringList jpegs;
  for (int i = 0; i < count; ++i) {
    const QString path = folder + QString("/IMG_%1.jpg").arg(i, 5, 10, QChar('0'));
    fx::Exif exif;
    exif.orientation = 1 + i % 8;
    exif.dateTimeOriginal = QString("2023:07:%1 %2:%3:05")
                                .arg(1 + i / 1440 % 28, 2, 10, QChar('0'))
                                .arg(i / 60 % 24, 2, 10, QChar('0'))
                                .arg(i % 60, 2, 10, QChar('0'))
                                .toStdString();
    exif.offsetTimeOriginal = "+02:00";
    exif.appleContentId = QString("CID-%1").arg(i).toStdString();
    if (!QFile::copy(base, path) || !fx::writeExif(path, exif)) return {};
    jpegs << path;
  }
  return jpegs;
}

// One untimed run (page cache, helper start, plug-ins), then the best of `runs` timed ones,
// in seconds.
inline double bestSeconds(int runs, const std::function<void()>& work) {
  work();
  double seconds = 1e30;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer timer;
    timer.start();
    work();
    seconds = std::min(seconds, double(timer.nsecsElapsed()) / 1e9);
  }
  return seconds;
}

}  // namespace vellora::bench
