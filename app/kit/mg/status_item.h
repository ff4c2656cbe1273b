#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/icons.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace vellora::kit {

// One item of a status bar: as narrow as its content, the optional icon (16 px, icon colour)
// and 4 px of space, then the label (12 px, tabular figures, one line, ellipsis). With an
// on-tap callback it is a control (4 px padding left and right, 2 px top and bottom; pressed
// and hover fills, corner radius 4, focus ring); without one it is plain text. With the live
// flag, every change of the label is announced to assistive technology. UI thread only.
class MgStatusItem : public MgInteractive {
  Q_OBJECT

 public:
  explicit MgStatusItem(QString label, QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  void setLabel(QString label);
  void setIcon(std::optional<QfIcons> icon);
  void setOnTap(std::function<void()> onTap);
  void setLive(bool live) { live_ = live; }
  bool isLive() const { return live_; }
  // Read instead of the label when given.
  void setAccessibilityLabel(QString label);
  // Shown as the kit tooltip when the pointer rests on the item.
  void setTooltip(QString tooltip);
  const QString& tooltip() const { return tooltip_; }

  // How many times a label change was announced (live items only).
  int announcements() const { return announcements_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override;
  QAccessible::State accessibleState() const override;

 protected:
  void onStatesChanged(MgStates states) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QfColor targetFill() const;
  void updateName();
  QMarginsF padding() const;

  QString label_;
  std::optional<QfIcons> icon_;
  QString accessibilityLabel_;
  QString tooltip_;
  bool live_ = false;
  int announcements_ = 0;
  class MgStateFill* fill_;
  QPointer<MgTooltip> tooltipObject_;
};

}  // namespace vellora::kit
