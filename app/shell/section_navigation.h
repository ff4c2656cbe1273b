#pragma once

#include "app/shell/library_section.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace vellora::shell {

// The library window's navigation: the current section (the timeline at first), the key of the
// item open in the viewer, and the item that last had the focus in each section. changed() is
// emitted for every change of the section or the open item, never for the remembered focus.
// UI thread only.
class SectionNavigation : public QObject {
  Q_OBJECT

 public:
  explicit SectionNavigation(QObject* parent = nullptr) : QObject(parent) {}

  const LibrarySection& currentSection() const { return current_; }
  const std::optional<QString>& openItem() const { return openItem_; }

  // Makes `section` current and closes the viewer. Choosing the current section again only
  // acts while an item is open; otherwise nothing happens and no one is told.
  void selectSection(const LibrarySection& section);
  // Sets the item open in the viewer; tells the listeners when it changed.
  void setOpenItem(const QString& itemKey);
  // Clears the open item; tells the listeners only when one was set.
  void clearOpenItem();

  // The item key that last had the focus in `section`, if any; none removes it.
  std::optional<QString> rememberedFocus(const LibrarySection& section) const;
  void setRememberedFocus(const LibrarySection& section, std::optional<QString> itemKey);

 signals:
  void changed();

 private:
  LibrarySection current_;
  std::optional<QString> openItem_;
  QHash<LibrarySection, QString> focus_;
};

}  // namespace vellora::shell
