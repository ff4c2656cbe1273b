#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/palette.h"

#include <QString>

namespace vellora::views {

// One theme variant of the appearance page: a 104 px wide preview of the variant's palette
// (background, a text bar, a panel strip with an accent square, a secondary bar) with its name
// below; the border shows the app's accent when selected or focused and a check sits in the
// corner of a selected one. Without a press handler it is inert. UI thread only.
class VariantSwatch : public kit::MgInteractive {
  Q_OBJECT

 public:
  static constexpr int kWidth = 104;
  static constexpr int kPreviewHeight = 68;

  VariantSwatch(QString name, kit::QfPalette shown, bool selected, QWidget* parent = nullptr);

  const QString& name() const { return name_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  kit::QfPalette shown_;
};

}  // namespace vellora::views
