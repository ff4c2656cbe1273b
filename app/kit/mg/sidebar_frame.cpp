/*
 * Builds the sidebar's frame as one column without spacing: an optional title bar strip, the
 * scrolling list, a divider and the footer. The constructor puts it all together; after that this
 * code only paints and passes on double clicks on the strip. The list has the only stretch factor
 * in the column, so it takes the spare height.
 */
#include "app/kit/mg/sidebar_frame.h"

#include "app/kit/mg/desktop_scroll_behavior.h"
#include "app/kit/qf/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellora::kit {

namespace {

constexpr int kListGap = 8;
constexpr int kFooterPadding = 4;

// The part of the window's title bar drawn over the sidebar.
class TitleBarStrip : public QWidget {
 public:
  TitleBarStrip(std::function<void()> onDoubleClick, QWidget* parent)
      : QWidget(parent), onDoubleClick_(std::move(onDoubleClick)) {
    setFixedHeight(MgSidebarFrame::kTitleBarStrip);
  }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // Other buttons, and any double click when there is no handler, go on to the base class.
    if (event->button() == Qt::LeftButton && onDoubleClick_) {
      onDoubleClick_();
      return;
    }
    QWidget::mouseDoubleClickEvent(event);
  }

 private:
  std::function<void()> onDoubleClick_;
};

class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  // The colour is looked up at each paint, so a repaint picks up a changed palette.
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QfPalette::of(this).divider().toQColor());
  }
};

}  // namespace

MgSidebarFrame::MgSidebarFrame(QList<QWidget*> children, QWidget* footer, bool titleBarOverlaps,
                               std::function<void()> onTitleBarDoubleClick,
                               QString accessibilityLabel, QWidget* parent)
    : QWidget(parent), list_(new QScrollArea(this)) {
  setAccessibleName(accessibilityLabel);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Without the overlap strip_ stays null and the list starts at the top edge.
  if (titleBarOverlaps) {
    strip_ = new TitleBarStrip(std::move(onTitleBarDoubleClick), this);
    column->addWidget(strip_);
  }

  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 0, 0, kListGap);
  rows->setSpacing(0);
  for (QWidget* child : children) rows->addWidget(child);
  // Takes the spare height when the rows are shorter than the viewport, so they stay packed at the
  // top.
  rows->addStretch(1);
  list_->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the viewport's width, which matters because there is no horizontal
  // scroll bar.
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  list_->setWidget(content);
  scrollbar_ = DesktopScrollBehavior::apply(list_);
  column->addWidget(list_, 1);

  column->addWidget(new Divider(this));
  auto* footerBox = new QWidget(this);
  auto* footerLayout = new QVBoxLayout(footerBox);
  footerLayout->setContentsMargins(kFooterPadding, kFooterPadding, kFooterPadding, kFooterPadding);
  footerLayout->setSpacing(0);
  // The footer may be null; its box then remains as 4 + 4 = 8 px of empty padding below the
  // divider.
  if (footer) footerLayout->addWidget(footer);
  column->addWidget(footerBox);
}

void MgSidebarFrame::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), QfPalette::of(this).panel().toQColor());
}

}  // namespace vellora::kit
