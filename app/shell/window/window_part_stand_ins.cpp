/*
 * Provides a minimal viewer that paints the open item's name on a plain surface. The window passes
 * items to show, which updates the text, and Escape clears the open item in the window's
 * navigation state.
 */
#include "app/shell/window/window_part_stand_ins.h"

#include "app/kit/mg/status_bar.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/shell/window/library_window.h"
#include "app/views/grid/count_message.h"

#include <QKeyEvent>
#include <QPainter>

namespace vellora::shell {

namespace {

// Fills itself with the background colour and runs a callback on Escape.
class PlaceholderSurface final : public QWidget {
 public:
  PlaceholderSurface(std::function<void()> onEscape, QWidget* parent)
      : QWidget(parent), onEscape_(std::move(onEscape)) {
    // Key events reach only a focused widget, so Escape needs this policy.
    if (onEscape_) setFocusPolicy(Qt::StrongFocus);
  }
  void setText(QString text) {
    text_ = std::move(text);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const kit::QfPalette& palette = kit::QfPalette::of(this);
    painter.fillRect(rect(), palette.background().toQColor());
    if (text_.isEmpty()) return;
    const kit::QfTextStyle style = kit::QfTypography::body14(this);
    kit::drawStyledText(painter, rect(), text_, style, Qt::AlignCenter);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && onEscape_) {
      onEscape_();
      return;
    }
    // Other keys go to the base class, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> onEscape_;
  QString text_;
};

}  // namespace

ViewerPlaceholder::ViewerPlaceholder(LibraryWindow& window, QWidget* parent) {
  LibraryWindowState* state = &window.state();
  widget_ = new PlaceholderSurface([state] { state->navigation().clearOpenItem(); }, parent);
  widget_->setObjectName(QStringLiteral("window-viewer"));
}

ViewerPlaceholder::~ViewerPlaceholder() {
  delete widget_.data();
}

QWidget* ViewerPlaceholder::widget() {
  return widget_;
}

void ViewerPlaceholder::show(const views::SectionItems& items, int index) {
  auto* surface = static_cast<PlaceholderSurface*>(widget_.data());
  // A bad index keeps the previous text; negatives are rejected before the unsigned cast.
  if (!surface || index < 0 || std::size_t(index) >= items.size()) return;
  surface->setText(items[std::size_t(index)].name());
  // Focus is requested only while hidden, and Qt applies it once the surface is shown; moving to
  // another item therefore takes no focus from elsewhere.
  if (!surface->isVisible()) surface->setFocus();
}

}  // namespace vellora::shell
