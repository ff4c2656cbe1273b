#pragma once

// The section value of the window's navigation, as the section state reads it. Until the
// shell's navigation lands, a small value of the same shape stands in for it here.

#include <QString>

#include <tuple>

namespace vellora::views {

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

class LibrarySection {
 public:
  LibrarySection() = default;  // the timeline
  static LibrarySection of(SectionKind kind) {
    LibrarySection s;
    s.kind_ =
        kind == SectionKind::album || kind == SectionKind::folder ? SectionKind::timeline : kind;
    return s;
  }
  static LibrarySection album(qint64 albumId) {
    LibrarySection s;
    s.kind_ = SectionKind::album;
    s.albumId_ = albumId;
    return s;
  }
  static LibrarySection folder(QString folderKey) {
    LibrarySection s;
    s.kind_ = SectionKind::folder;
    s.folderKey_ = std::move(folderKey);
    return s;
  }

  SectionKind kind() const { return kind_; }
  qint64 albumId() const { return albumId_; }
  const QString& folderKey() const { return folderKey_; }

  bool operator==(const LibrarySection& other) const {
    return std::tie(kind_, albumId_, folderKey_) ==
           std::tie(other.kind_, other.albumId_, other.folderKey_);
  }

 private:
  SectionKind kind_ = SectionKind::timeline;
  qint64 albumId_ = 0;
  QString folderKey_;
};

}  // namespace vellora::views
