/*
 * Converts a library section to the id text stored for it and back again. id() and
 * parseSectionId() are two halves of one format: both use the same prefixes, and the fixed names
 * are spelled out in each, so a change to one has to be made in the other. The trip back is
 * narrower, because the ids written for hidden and cloudTrash match no branch of the parser.
 */
#include "app/shell/library_section.h"

namespace vellora::shell {

namespace {

const QLatin1StringView kAlbumPrefix("album:");
const QLatin1StringView kFolderPrefix("folder:");

// A decimal integer with an optional sign and nothing around it.
std::optional<qint64> strictInteger(QStringView text) {
  // The sign is left out of the digit check only; the conversion below reads the whole text, so
  // "-12" gives -12 while a lone "+" has no digits and is refused.
  const QStringView digits = text.startsWith(u'-') || text.startsWith(u'+') ? text.mid(1) : text;
  if (digits.isEmpty()) return std::nullopt;
  // toLongLong() ignores surrounding whitespace, so without this loop " 7" would pass as 7.
  for (const QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  // Digits alone can still overflow: "9223372036854775808" is one past the qint64 maximum and
  // gives nullopt.
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

LibrarySection LibrarySection::of(SectionKind fixedKind) {
  LibrarySection section;
  // These two kinds mean nothing without an album id or folder key, so the default timeline
  // section is kept.
  if (fixedKind != SectionKind::album && fixedKind != SectionKind::folder) {
    section.kind_ = fixedKind;
  }
  return section;
}

LibrarySection LibrarySection::album(qint64 albumId) {
  LibrarySection section;
  section.kind_ = SectionKind::album;
  section.albumId_ = albumId;
  return section;
}

LibrarySection LibrarySection::folder(QString folderKey) {
  LibrarySection section;
  section.kind_ = SectionKind::folder;
  section.folderKey_ = std::move(folderKey);
  return section;
}

QString LibrarySection::folderRootId() const {
  // Only the first slash splits: "3/2024/Rome" has root id "3" and path "2024/Rome", and "3" alone
  // is the whole root.
  const qsizetype slash = folderKey_.indexOf(u'/');
  return slash < 0 ? folderKey_ : folderKey_.left(slash);
}

QString LibrarySection::folderPath() const {
  const qsizetype slash = folderKey_.indexOf(u'/');
  return slash < 0 ? QString() : folderKey_.mid(slash + 1);
}

QString LibrarySection::id() const {
  switch (kind_) {
    case SectionKind::timeline:
      return QStringLiteral("timeline");
    case SectionKind::calendar:
      return QStringLiteral("calendar");
    case SectionKind::favourites:
      return QStringLiteral("favorites");
    case SectionKind::videos:
      return QStringLiteral("videos");
    case SectionKind::hidden:
      return QStringLiteral("hidden");
    case SectionKind::cloudTrash:
      return QStringLiteral("cloud-trash");
    case SectionKind::album:
      return kAlbumPrefix + QString::number(albumId_);
    case SectionKind::folder:
      return kFolderPrefix + folderKey_;
  }
  // Reached only if kind_ holds a value outside the enum.
  return {};
}

std::optional<LibrarySection> parseSectionId(QStringView id) {
  if (id == u"timeline") return LibrarySection::of(SectionKind::timeline);
  if (id == u"calendar") return LibrarySection::of(SectionKind::calendar);
  if (id == u"favorites") return LibrarySection::of(SectionKind::favourites);
  if (id == u"videos") return LibrarySection::of(SectionKind::videos);
  if (id.startsWith(kFolderPrefix) && id.size() > kFolderPrefix.size()) {
    return LibrarySection::folder(id.mid(kFolderPrefix.size()).toString());
  }
  // A bare "album:" hands strictInteger() an empty text and so falls through to nullopt.
  if (id.startsWith(kAlbumPrefix)) {
    if (const auto albumId = strictInteger(id.mid(kAlbumPrefix.size()))) {
      return LibrarySection::album(*albumId);
    }
  }
  return std::nullopt;
}

}  // namespace vellora::shell
