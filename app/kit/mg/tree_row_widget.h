#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/color.h"

#include <QPointer>

namespace vellora::kit {

class MgStateFill;
class MgTreeViewSegment;
class QfTransition;

// How a row of a tree draws.
struct MgTreeRowLook {
  int depth = 0;
  bool hasChildren = false;
  bool expanded = false;
  bool selected = false;
  friend bool operator==(const MgTreeRowLook&, const MgTreeRowLook&) = default;
};

// One visible row of a tree view, reused for other rows as the list scrolls. A box with 4 px of
// margin left and right and radius 6, padded 4 + 16 x depth on the left and 8 on the right: the
// selection fill when selected, else the hover overlay, moving over 120 ms; the focus ring while
// its tree shows focus on it in keyboard mode. Inside, a 16 px box with the chevron of a row with
// children (turned a quarter clockwise while expanded, 120 ms; a click on it toggles the row), a
// 4 px gap, then the caller's content.
//
// Pointer input: a context click (claimed once for the whole app) opens the row's menu; a
// primary click (not a Control-click on an Apple platform) or a middle-button release activates
// the row. Keys go to the tree. Announced as a button, selected when its node is, with the
// expanded state, the expand or collapse hint and a toggle action when it has children.
// Owned by its tree; UI thread only.
class MgTreeRowWidget : public MgInteractive {
  Q_OBJECT

 public:
  static constexpr int kMargin = 4;
  static constexpr int kIndent = 16;
  static constexpr int kChevron = 16;
  static constexpr int kChevronGap = 4;

  explicit MgTreeRowWidget(MgTreeViewSegment* tree);

  // Shows the row at `index`. `sameNode`: the row showed the same node before, so changes
  // animate; otherwise the row takes its new look at once.
  void bind(int index, const MgTreeRowLook& look, bool sameNode);
  // Back in the tree's pool: no row.
  void unbind();
  // No row and no more calls to the tree (which is going away).
  void detach() { index_ = -1; }
  int index() const { return index_; }
  const MgTreeRowLook& look() const { return look_; }

  // Replaces the content (the old one is deleted).
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  // Only the tab stop takes part in Tab traversal.
  void setTabStop(bool tabStop);
  bool isTabStop() const { return tabStop_; }
  // The tree shows focus on this row (the ring also needs keyboard mode).
  void setShowFocus(bool showFocus);
  bool showsFocus() const { return showFocus_; }

  QRect chevronRect() const;
  // The fill for the current look and pointer, before any animation.
  QfColor targetFill() const;
  // The chevron's turn: 0 pointing right, 1 pointing down.
  double chevronTurn() const;

  QAccessible::State accessibleState() const override;

 protected:
  void onStatesChanged(MgStates states) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void activate();
  void toggle();
  void placeContent();
  void updateAccessibility();

  MgTreeViewSegment* tree_;
  int index_ = -1;
  MgTreeRowLook look_;
  bool tabStop_ = false;
  bool showFocus_ = false;
  bool middlePressed_ = false;
  bool primaryTracking_ = false;
  bool chevronPressed_ = false;
  QPointer<QWidget> content_;
  MgStateFill* fill_;
  QfTransition* turn_;
};

}  // namespace vellora::kit
