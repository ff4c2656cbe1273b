/*
 * Stacks a header and a list of rows in one column and folds the section by hiding the rows, which
 * stay in the list and keep their order for the next unfolding.
 */
#include "app/kit/mg/sidebar_section.h"

#include "app/kit/mg/sidebar_header.h"

#include <QVBoxLayout>

namespace vellora::kit {

MgSidebarSection::MgSidebarSection(QString title, QList<QWidget*> rows, bool collapsible,
                                   QWidget* trailing, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)) {
  std::function<void()> onToggle;
  // A section that is not collapsible hands its header an empty callback; setCollapsed() still
  // works when called from code.
  if (collapsible) onToggle = [this] { setCollapsed(!collapsed_); };
  header_ = new MgSidebarHeader(std::move(title), false, std::move(onToggle), trailing, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(0);
  column->addWidget(header_);
  for (QWidget* row : rows_) column->addWidget(row);
}

void MgSidebarSection::setCollapsed(bool collapsed) {
  if (collapsed == collapsed_) return;
  collapsed_ = collapsed;
  header_->setCollapsed(collapsed);
  // Hidden rows leave the layout, the focus chain and the accessibility tree.
  for (QWidget* row : rows_) row->setVisible(!collapsed);
}

}  // namespace vellora::kit
