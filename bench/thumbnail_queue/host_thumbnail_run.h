#pragma once

// The host's own thumbnail work, the call the media channel makes, four files at a time as
// the channel's gate allows: the reference the thumbnail benchmarks measure the app against.

#include "host/media/thumbs/thumbnails.h"
#include "host/media_channel.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <cstdio>

namespace vellora::bench {

// Seconds for all `files`; failures are reported on stderr.
inline double runHostThumbnails(const QStringList& files, const QList<qint64>& sizes) {
  QThreadPool pool;
  pool.setMaxThreadCount(host::MediaChannel::kThumbnailGate);
  std::atomic<int> failures{0};
  QElapsedTimer timer;
  timer.start();
  for (const QString& file : files) {
    pool.start([&failures, &sizes, file] {
      const auto made = host::thumbs::thumbnails(file, sizes, false);
      if (!made || made->size() != sizes.size()) ++failures;
    });
  }
  pool.waitForDone();
  const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (failures > 0) std::fprintf(stderr, "host: %d files failed\n", failures.load());
  return elapsed;
}

}  // namespace vellora::bench
