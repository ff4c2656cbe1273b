#pragma once

#include "app/views/sidebar/sidebar_folders.h"

#include <QWidget>

namespace vellora::kit {
class MgTooltip;
class QfCountBadge;
}  // namespace vellora::kit

namespace vellora::views {

// The content of a folder-tree row (after the tree's chevron), keyed "sidebar-folder-" and the
// folder key: a 16 px icon (the warning in the secondary text colour, with the warning as its
// tooltip, for an unavailable root; else the folder), 8 px, the label (14 px, one line,
// ellipsis, secondary text colour for an unavailable root) taking the free width, and the
// count badge (up to 999,999) while the count is above 0. Reused for other rows: setContent.
class SidebarFolderRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint64 kCountMaximum = 999'999;

  explicit SidebarFolderRow(SidebarFolderRowContent content, QWidget* parent = nullptr);

  void setContent(SidebarFolderRowContent content);
  const SidebarFolderRowContent& content() const { return content_; }
  QWidget* icon() const { return icon_; }
  kit::MgTooltip* warningTooltip() const { return tooltip_; }
  kit::QfCountBadge* badge() const { return badge_; }
  // The label's colour as drawn now.
  QColor labelColor() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  SidebarFolderRowContent content_;
  QWidget* icon_;
  kit::MgTooltip* tooltip_ = nullptr;
  kit::QfCountBadge* badge_ = nullptr;
};

}  // namespace vellora::views
