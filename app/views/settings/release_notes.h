#pragma once

#include "app/core/value.h"
#include "app/l10n/locale_id.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace vellora::views {

// The bullets of one version in one locale; none is blank.
struct ReleaseNoteItems {
  QStringList items;
  auto fields() const { return std::tie(items); }
  VELLORA_VALUE(ReleaseNoteItems)
};

struct ReleaseNoteVersion {
  QString version;
  QDateTime date;
  // By locale code: "en", "pt", "pt_BR".
  QMap<QString, ReleaseNoteItems> notes;
  auto fields() const { return std::tie(version, date, notes); }
  VELLORA_VALUE(ReleaseNoteVersion)
};

// The release notes file is no JSON at all.
class ReleaseNotesJsonError : public std::runtime_error {
 public:
  ReleaseNotesJsonError() : std::runtime_error("release notes are not JSON") {}
};

// The versions of a release notes file in file order. Malformed entries are skipped: a version
// without a text "version", a "date" that is no ISO 8601 date-time, or no "notes" object; a
// locale whose "items" is no array or holds no non-blank text (other items are skipped, kept
// untrimmed otherwise); a version with no locale left. A top level that is no object with a
// "versions" array gives none. Throws ReleaseNotesJsonError when the bytes are not JSON.
QList<ReleaseNoteVersion> parseReleaseNotes(const QByteArray& json);

// Newest first; versions of the same date keep their file order.
QList<ReleaseNoteVersion> sortReleaseNotes(QList<ReleaseNoteVersion> versions);

// The notes for a locale, after bringing deprecated codes to their current forms: the
// "language_COUNTRY" entry, else the "language" entry, else "en"; none when there is none of them.
std::optional<ReleaseNoteItems> releaseNotesFor(const ReleaseNoteVersion& version,
                                                const l10n::LocaleId& locale);

// Reads the release notes asset beside the binaries, off the UI thread.
class ReleaseNotesSource {
 public:
  // "assets/release_notes/release_notes.json" in the folder of the binaries.
  static QString defaultPath();

  explicit ReleaseNotesSource(QString path = defaultPath()) : path_(std::move(path)) {}

  // Throws when the file cannot be read or is not JSON.
  QCoro::Task<QList<ReleaseNoteVersion>> read() const;

 private:
  QString path_;
};

// The parsed versions, newest first.
QCoro::Task<QList<ReleaseNoteVersion>> loadReleaseNotes(ReleaseNotesSource source);

// What the release notes dialog awaits once: never fails; a failing read logs
// "notas de versão: falha ao ler: " with the error's type and gives none.
QCoro::Task<QList<ReleaseNoteVersion>> loadReleaseNotesForDialog(
    ReleaseNotesSource source = ReleaseNotesSource());

}  // namespace vellora::views
