#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/color.h"

#include <QWidget>

#include <functional>

namespace vellora::kit {

class MgStateFill;
class QfCloseButton;

// The desktop kit's chip: a pill 28 px high (radius 14, 1 px control-border outline) holding
// one short label in label13, pressable and optionally removable. The pill is filled with the
// text colour at alpha 0.1 while hovered when the chip is pressable, else at alpha 0.06, moving
// over 120 ms. The label is an interactive region (pressed fill, focus ring, both radius 14)
// with 12 px of padding at the start and 12 px at the end, 2 px at the end when a close button
// follows it 4 px from the pill's end. A chip with neither handler shows its label in the
// secondary text colour and reacts to nothing. Delete and Backspace remove a removable chip
// while the focus is inside it. The owner removes a chip with deleteLater(), since its handlers
// run inside the chip's own event handling. UI thread only.
class MgChip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 28;

  MgChip(QString label, std::function<void()> onPress, std::function<void()> onRemove,
         QWidget* parent = nullptr);
  ~MgChip() override;

  const QString& label() const { return label_; }
  bool isPressable() const { return static_cast<bool>(onPress_); }
  bool isRemovable() const { return static_cast<bool>(onRemove_); }
  bool isHovered() const { return hovered_; }

  // The fill the pill moves to in its current state, and the one painted at this moment.
  QfColor targetFill() const;
  QfColor paintedFill() const;
  // The colour the label is drawn in.
  QfColor labelColor() const;

  // The pressable label region, and the close button (null unless removable).
  MgInteractive* labelRegion() const { return labelRegion_; }
  QfCloseButton* closeButton() const { return closeButton_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setHovered(bool hovered);

  QString label_;
  std::function<void()> onPress_;
  std::function<void()> onRemove_;
  bool hovered_ = false;
  MgStateFill* fill_;
  MgInteractive* labelRegion_;
  QfCloseButton* closeButton_ = nullptr;
};

}  // namespace vellora::kit
