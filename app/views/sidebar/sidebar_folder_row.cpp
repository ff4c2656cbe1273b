/*
 * Draws a folder row whose label is painted by the row itself, while the icon, the warning tooltip
 * and the count badge are child objects. setContent() is the one way in: it updates the children
 * it can keep, creates or deletes the optional ones, then places them and asks for a repaint.
 * Painting reads the badge's position, so place() has to run whenever the badge or the size
 * changes.
 */
#include "app/views/sidebar/sidebar_folder_row.h"

#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/count_badge.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/text_style.h"
#include "app/kit/qf/typography.h"

#include <QPainter>

namespace vellora::views {

namespace {

constexpr int kFolderIconSize = 16;
constexpr int kFolderIconGap = 8;
constexpr int kFolderBadgeGap = 8;
constexpr int kFolderRowHeight = 28;

// The row's icon: the folder, or the warning of an unavailable root.
class FolderRowIcon : public QWidget {
 public:
  explicit FolderRowIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(kFolderIconSize, kFolderIconSize);
  }
  void setWarning(bool warning) {
    warning_ = warning;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::QfPalette& palette = kit::QfPalette::of(this);
    kit::paintQfIcon(painter, rect(), warning_ ? kit::QfIcons::warning : kit::QfIcons::folder,
                     kFolderIconSize, warning_ ? palette.secondaryText() : palette.icon(), this);
  }

 private:
  bool warning_ = false;
};

}  // namespace

SidebarFolderRow::SidebarFolderRow(SidebarFolderRowContent content, QWidget* parent)
    : QWidget(parent), icon_(new FolderRowIcon(this)) {
  setContent(std::move(content));
}

void SidebarFolderRow::setContent(SidebarFolderRowContent content) {
  content_ = std::move(content);
  setObjectName(QStringLiteral("sidebar-folder-") + content_.key);
  setAccessibleName(content_.label);
  // The cast holds because the constructor makes icon_ a FolderRowIcon and nothing replaces it.
  static_cast<FolderRowIcon*>(icon_)->setWarning(content_.warning.has_value());
  if (content_.warning) {
    if (tooltip_) {
      tooltip_->setLabel(*content_.warning);
    } else {
      tooltip_ = new kit::MgTooltip(icon_, *content_.warning);
    }
  } else if (tooltip_) {
    // Deleted rather than blanked, so that warningTooltip() is null on a row without a warning.
    delete tooltip_;
    tooltip_ = nullptr;
  }
  if (content_.count > 0) {
    if (badge_) {
      badge_->setCount(content_.count);
    } else {
      badge_ = new kit::QfCountBadge(content_.count, kCountMaximum, QString(), this);
      // Needed when the row is already on screen, where Qt leaves a new child hidden.
      badge_->show();
    }
  } else if (badge_) {
    delete badge_;
    badge_ = nullptr;
  }
  // A new count can change the badge's width without any resize of the row.
  place();
  update();
}

QColor SidebarFolderRow::labelColor() const {
  const kit::QfPalette& palette = kit::QfPalette::of(this);
  return (content_.warning ? palette.secondaryText() : palette.text()).toQColor();
}

// Leaves 80 px for the label, which makes 16 + 8 + 80 = 104 wide.
QSize SidebarFolderRow::sizeHint() const {
  return QSize(kFolderIconSize + kFolderIconGap + 80, kFolderRowHeight);
}

void SidebarFolderRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Centres both children vertically, so in a row 28 high the icon sits at y = 6, and sets the badge
// against the right edge.
void SidebarFolderRow::place() {
  icon_->move(0, (height() - kFolderIconSize) / 2);
  if (badge_) {
    const QSize size = badge_->sizeHint();
    badge_->setGeometry(width() - size.width(), (height() - size.height()) / 2, size.width(),
                        size.height());
  }
}

void SidebarFolderRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int left = kFolderIconSize + kFolderIconGap;
  // In a row 200 wide, a badge of 30 starts at 170, so the label runs from 24 to 162. If the row
  // is too narrow, right falls below left and the width is held at 0.
  const int right = badge_ ? badge_->x() - kFolderBadgeGap : width();
  kit::QfTextStyle style = kit::QfTypography::body14(this);
  style.color = kit::QfColor::fromQColor(labelColor());
  style.ellipsis = true;
  kit::drawStyledText(painter, QRectF(left, 0, std::max(0, right - left), height()), content_.label,
                      style);
}

}  // namespace vellora::views
