#pragma once

#include "app/kit/mg/overlay_host.h"
#include "app/kit/qf/palette.h"

#include <QPainter>
#include <QWidget>

#include <functional>

namespace vellora::gallery {

// A stand-in window for a gallery page: its own overlay root, framed and filled with the panel
// colour, that opens one dialog when first shown.
class DialogStage : public QWidget {
 public:
  DialogStage(QSize size, std::function<void(QWidget* opener)> open) : open_(std::move(open)) {
    setFixedSize(size);
    setAutoFillBackground(true);
    kit::OverlayHost::install(this);
    opener_ = new QWidget(this);
    opener_->setGeometry(rect());
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (!open_) return;
    auto open = std::move(open_);
    open_ = nullptr;
    open(opener_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const kit::QfPalette& palette = kit::QfPalette::of(this);
    p.fillRect(rect(), palette.panel().toQColor());
    p.setPen(palette.divider().toQColor());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  std::function<void(QWidget*)> open_;
  QWidget* opener_;
};

}  // namespace vellora::gallery
