/*
 * Reads the release notes from a JSON file, orders them newest first and picks the text for a
 * locale. The dialog's loader calls the plain loader, which awaits the source; reading and parsing
 * happen on a pool thread and sorting follows. Text that isn't JSON throws, whereas a malformed
 * entry is merely left out. The dialog's loader turns a standard exception into an empty list.
 */
#include "app/views/settings/release_notes.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <algorithm>
#include <system_error>

namespace vellora::views {

namespace release_notes_detail {

// An ISO 8601 date-time or date ("2024-06-01", "2024-06-01T10:00:00Z").
std::optional<QDateTime> parseIsoDateTime(const QString& text) {
  // Keeps the first form that parses. A plain date counts as the start of that day in local time,
  // so it can be compared with full date-times.
  if (text.isEmpty()) return std::nullopt;
  QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!dateTime.isValid()) dateTime = QDateTime::fromString(text, Qt::ISODate);
  if (!dateTime.isValid()) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid()) dateTime = date.startOfDay();
  }
  if (!dateTime.isValid()) return std::nullopt;
  return dateTime;
}

// Gives no value when the shape is wrong or no bullet remains. The list "Faster", "  ", 7 yields
// only "Faster".
std::optional<ReleaseNoteItems> itemsOf(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonValue items = value.toObject().value(QStringLiteral("items"));
  if (!items.isArray()) return std::nullopt;
  ReleaseNoteItems kept;
  for (const QJsonValue& item : items.toArray()) {
    // A non-text bullet is skipped like a blank one, so one bad entry hides no whole file.
    if (!item.isString()) continue;
    const QString text = item.toString();
    // Trimming serves the test alone; the bullet keeps its own spaces.
    if (!text.trimmed().isEmpty()) kept.items << text;
  }
  if (kept.items.isEmpty()) return std::nullopt;
  return kept;
}

// Replaces two old ISO 639 codes, so a locale given as "iw" finds notes stored under "he".
QString currentLanguage(const QString& code) {
  if (code == u"iw") return QStringLiteral("he");
  if (code == u"in") return QStringLiteral("id");
  return code;
}

// Maps withdrawn country codes to their successors. Other codes, the empty one included, come back
// unchanged.
QString currentCountry(const QString& code) {
  static const QMap<QString, QString> replaced = {
      {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
      {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
      {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")}};
  return replaced.value(code, code);
}

}  // namespace release_notes_detail

QList<ReleaseNoteVersion> parseReleaseNotes(const QByteArray& json) {
  using namespace release_notes_detail;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  // Only a syntax error throws; valid JSON of another shape gives an empty list.
  if (error.error != QJsonParseError::NoError) throw ReleaseNotesJsonError();
  if (!document.isObject()) return {};
  const QJsonValue versions = document.object().value(QStringLiteral("versions"));
  if (!versions.isArray()) return {};

  QList<ReleaseNoteVersion> parsed;
  for (const QJsonValue& element : versions.toArray()) {
    if (!element.isObject()) continue;
    const QJsonObject object = element.toObject();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isString()) continue;
    const QJsonValue dateValue = object.value(QStringLiteral("date"));
    // A missing or null date turns into empty text here, which fails to parse, and the entry is
    // skipped.
    const QString dateText =
        dateValue.isString() ? dateValue.toString() : dateValue.toVariant().toString();
    const std::optional<QDateTime> date = parseIsoDateTime(dateText);
    if (!date) continue;
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    if (!notes.isObject()) continue;
    ReleaseNoteVersion entry{version.toString(), *date, {}};
    const QJsonObject notesObject = notes.toObject();
    for (auto it = notesObject.begin(); it != notesObject.end(); ++it) {
      // A language without usable bullets is not stored, so the lookup in releaseNotesFor moves on
      // to its next choice instead of finding an empty list.
      if (std::optional<ReleaseNoteItems> items = itemsOf(it.value())) {
        entry.notes.insert(it.key(), *items);
      }
    }
    if (!entry.notes.isEmpty()) parsed << entry;
  }
  return parsed;
}

QList<ReleaseNoteVersion> sortReleaseNotes(QList<ReleaseNoteVersion> versions) {
  // Versions with equal dates keep their order in the file, because the sort is stable.
  std::stable_sort(
      versions.begin(), versions.end(),
      [](const ReleaseNoteVersion& a, const ReleaseNoteVersion& b) { return a.date > b.date; });
  return versions;
}

std::optional<ReleaseNoteItems> releaseNotesFor(const ReleaseNoteVersion& version,
                                                const l10n::LocaleId& locale) {
  using namespace release_notes_detail;
  // Tries the most specific key first: pt with BR looks for "pt_BR", then "pt", then "en". Only
  // the locale's codes are updated, not the file's keys, so the file must use the current codes.
  const QString language = currentLanguage(locale.language);
  const QString country = currentCountry(locale.country);
  if (!country.isEmpty()) {
    auto it = version.notes.constFind(language + u'_' + country);
    if (it != version.notes.cend()) return *it;
  }
  auto it = version.notes.constFind(language);
  if (it != version.notes.cend()) return *it;
  it = version.notes.constFind(QStringLiteral("en"));
  if (it != version.notes.cend()) return *it;
  return std::nullopt;
}

// Resolved from the executable's folder, so the working directory doesn't matter.
QString ReleaseNotesSource::defaultPath() {
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral("assets/release_notes/release_notes.json"));
}

QCoro::Task<QList<ReleaseNoteVersion>> ReleaseNotesSource::read() const {
  // The job on the pool thread works on its own copy of the path and never touches this object.
  const QString path = path_;
  auto reading = core::runIn(QThreadPool::globalInstance(), [path] {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
    }
    return parseReleaseNotes(file.readAll());
  });
  co_return co_await std::move(reading);
}

// Taking the source by value keeps it alive in the coroutine while its read is awaited.
QCoro::Task<QList<ReleaseNoteVersion>> loadReleaseNotes(ReleaseNotesSource source) {
  auto reading = source.read();
  QList<ReleaseNoteVersion> versions = co_await std::move(reading);
  co_return sortReleaseNotes(std::move(versions));
}

// Logs only the type of the exception and returns an empty list, so the caller can't tell a failed
// read from a file without versions.
QCoro::Task<QList<ReleaseNoteVersion>> loadReleaseNotesForDialog(ReleaseNotesSource source) {
  try {
    auto loading = loadReleaseNotes(std::move(source));
    co_return co_await std::move(loading);
  } catch (const std::exception& e) {
    core::logLine(u"notas de versão", QStringLiteral("falha ao ler: ") + core::errorTypeName(e));
  }
  co_return QList<ReleaseNoteVersion>{};
}

}  // namespace vellora::views
