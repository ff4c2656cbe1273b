/*
 * Writes a small tree of dated pictures, clips and one text file through the probe writers,
 * collecting the media paths as it goes. One flag gathers the outcome of all writes and decides at
 * the end whether the list is kept.
 */
#include "tests/e2e/library_fixture.h"

#include "tests/host/probe/probe_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QSize>

namespace vellora::e2e {

namespace probe = vellora::testing::probe;

LibraryFixture makeLibraryFixture(const QString& root) {
  LibraryFixture fixture{root, {}, root + QStringLiteral("/notes/readme.txt")};
  // Creates the parent folders first, so each writer gets a path it can open, however deeply
  // nested.
  const auto path = [&](const QString& relative) {
    const QString full = root + u'/' + relative;
    QDir().mkpath(QFileInfo(full).path());
    return full;
  };
  const auto photo = [](const char* taken) {
    probe::Exif exif;
    exif.dateTimeOriginal = taken;
    // A fixed offset pins the moment, so the date does not hang on the machine's time zone.
    exif.offsetTimeOriginal = "+00:00";
    return exif;
  };
  bool ok = true;
  struct Still {
    const char* file;
    const char* taken;
  };
  for (const Still& s : {Still{"2026/march/beach.jpg", "2026:03:01 10:00:00"},
                         Still{"2026/march/dunes.jpg", "2026:03:01 16:30:00"},
                         Still{"2026/june/garden.jpg", "2026:06:15 09:12:00"},
                         Still{"2026/june/nested/deeper/cake.jpg", "2026:06:16 20:45:00"}}) {
    const QString file = path(QString::fromLatin1(s.file));
    // After a first failure the && skips the remaining writes, though paths are still added.
    ok = ok && probe::writeImage(file, QSize(640, 480), photo(s.taken));
    fixture.media << file;
  }
  const QString heic = path(QStringLiteral("phone/IMG_0001.HEIC"));
  ok = ok && probe::writeHeic(heic, QSize(512, 384), photo("2026:07:04 12:00:00"));
  fixture.media << heic;
  struct Clip {
    const char* file;
    const char* created;
  };
  for (const Clip& c : {Clip{"videos/party.mp4", "2026-05-02T18:00:00Z"},
                        Clip{"videos/old/waves.mov", "2025-12-24T08:00:00Z"}}) {
    const QString file = path(QString::fromLatin1(c.file));
    ok = ok && probe::writeClip(file, QSize(320, 240), 1.0,
                                {QStringLiteral("-metadata"), QStringLiteral("creation_time=") +
                                                                  QString::fromLatin1(c.created)});
    fixture.media << file;
  }
  // Kept out of the media list, so a count of that list excludes it.
  ok = ok && probe::writeBytes(path(QStringLiteral("notes/readme.txt")), "not a picture\n");
  // An empty list is what ok() reads as failure, so a partial tree is not taken for a complete
  // one.
  if (!ok) fixture.media.clear();
  return fixture;
}

}  // namespace vellora::e2e
