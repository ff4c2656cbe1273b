#pragma once

// A small photo library made at run time with the libraries the app depends on: JPEGs taken
// over several days, a HEIC, an MP4 and a MOV with creation times, in nested folders, beside a
// file that is not media.

#include <QString>
#include <QStringList>

namespace vellora::e2e {

struct LibraryFixture {
  QString root;
  QStringList media;  // every picture and video, absolute paths
  QString other;      // the file that must not be listed

  bool ok() const { return !media.isEmpty(); }
};

// Writes the fixture under `root` (created); an empty `media` list when a tool failed.
LibraryFixture makeLibraryFixture(const QString& root);

}  // namespace vellora::e2e
