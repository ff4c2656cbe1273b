#pragma once

#include "app/core/value.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <tuple>

namespace vellora::shell {

enum class SectionKind {
  timeline,
  calendar,
  favourites,
  videos,
  hidden,
  cloudTrash,
  album,
  folder
};

// The section the library window shows: one of the six fixed sections, an album or a folder of
// a library root. A plain value: fixed sections are equal by kind, albums by album id, folders
// by folder key.
class LibrarySection {
 public:
  LibrarySection() = default;                       // the timeline
  static LibrarySection of(SectionKind fixedKind);  // an album or folder kind gives the timeline
  static LibrarySection album(qint64 albumId);
  // "<root id>" for a whole root, "<root id>/<path relative to the root>" below it.
  static LibrarySection folder(QString folderKey);

  SectionKind kind() const { return kind_; }
  qint64 albumId() const { return albumId_; }              // album sections, else 0
  const QString& folderKey() const { return folderKey_; }  // folder sections, else empty
  // The folder key split at its first "/": the root id, and the relative path (empty for the
  // root itself).
  QString folderRootId() const;
  QString folderPath() const;

  // The stored id that names the section across restarts: "timeline", "calendar",
  // "favorites", "videos", "hidden", "cloud-trash", "album:<id>", "folder:<folder key>".
  QString id() const;

  auto fields() const { return std::tie(kind_, albumId_, folderKey_); }
  QString toString() const { return id(); }
  VELLORA_VALUE(LibrarySection)

 private:
  SectionKind kind_ = SectionKind::timeline;
  qint64 albumId_ = 0;
  QString folderKey_;
};

// The section a stored id restores: the timeline, calendar, favourites and videos, an album
// ("album:" and an integer) or a folder ("folder:" and a non-empty key). The Hidden section and
// the cloud trash are never restored, nor is anything unknown: nullopt.
std::optional<LibrarySection> parseSectionId(QStringView id);

}  // namespace vellora::shell
