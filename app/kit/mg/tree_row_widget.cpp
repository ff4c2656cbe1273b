/*
 * Draws one tree row and turns its pointer, key and focus input into calls on the tree, named by
 * the bound index. The tree binds a row to an index and look, and unbinds it when it goes back to
 * the pool; index -1 silences the calls. Activating or toggling only reports to the tree: the
 * row's look changes with the next bind(). The geometry of chevron, hit area and content all
 * derives from chevronRect().
 */
#include "app/kit/mg/tree_row_widget.h"

#include "app/kit/mg/keyboard_mode.h"
#include "app/kit/mg/state_fill.h"
#include "app/kit/mg/tree_view_segment.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vellora::kit {

namespace {

constexpr double kTreeRowWidgetRadius = 6;
constexpr int kPaddingLeft = 4;
constexpr int kPaddingRight = 8;
constexpr int kTurnMs = 120;

}  // namespace

MgTreeRowWidget::MgTreeRowWidget(MgTreeViewSegment* tree)
    : MgInteractive(tree),
      tree_(tree),
      fill_(new MgStateFill(this)),
      turn_(new QfTransition(this, 0)) {
  setButton(true);
  setOnPress([this] { activate(); });
  setOnContextMenu([this](QPoint at) {
    if (index_ >= 0) tree_->rowContextMenu(index_, at);
  });
  setTabStop(false);
  connect(turn_, &QfTransition::valueChanged, this, qOverload<>(&QWidget::update));
  // The focus ring depends on keyboard mode, so a change of mode must repaint the row.
  connect(&MgKeyboardMode::instance(), &MgKeyboardMode::changed, this,
          qOverload<>(&QWidget::update));
}

void MgTreeRowWidget::bind(int index, const MgTreeRowLook& look, bool sameNode) {
  index_ = index;
  // Compared before look_ is overwritten, since the steps below depend on what changed.
  const bool expandedChanged = look.expanded != look_.expanded;
  const bool childrenChanged = look.hasChildren != look_.hasChildren;
  const bool depthChanged = look.depth != look_.depth;
  look_ = look;
  if (!sameNode) {
    // A reused row: the pointer may now rest on it, nothing of the old row animates on.
    const bool wasVisible = isVisible();
    if (wasVisible) hide();
    // A duration of 0 makes the chevron jump to its new direction.
    turn_->animateTo(look.expanded ? 1 : 0, 0);
    setSelected(look.selected);
    fill_->moveTo(targetFill());
    if (wasVisible) show();
  } else {
    if (expandedChanged) {
      turn_->animateTo(look.expanded ? 1 : 0, isVisible() ? QfMotion::duration(this, kTurnMs) : 0);
    }
    setSelected(look.selected);
  }
  // The tree sets geometry and content before bind(), when placeContent() still used the old
  // depth. Going from depth 0 to 2 moves the content's left edge from 28 to 60.
  if (depthChanged || !sameNode) placeContent();
  if (expandedChanged || childrenChanged || !sameNode) updateAccessibility();
  update();
}

void MgTreeRowWidget::unbind() {
  // Must come before hide(): hiding a focused row sends a focus-out, which would otherwise reach
  // the tree with an old index. The content stays, so that the tree can offer it for reuse.
  index_ = -1;
  showFocus_ = false;
  tabStop_ = false;
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void MgTreeRowWidget::setContent(QWidget* content) {
  // The row builder may return the very widget it was given; going on would delete it.
  if (content == content_) return;
  delete content_;
  content_ = content;
  if (content_) {
    content_->setParent(this);
    // Clicks on the content must land on the row, which handles them.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    content_->setFocusPolicy(Qt::NoFocus);
    placeContent();
    // Qt does not show a child added to an already visible parent by itself.
    content_->show();
  }
}

void MgTreeRowWidget::setTabStop(bool tabStop) {
  tabStop_ = tabStop;
  // Focus is given to other rows only by the tree itself (setFocus works whatever the policy).
  setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

void MgTreeRowWidget::setShowFocus(bool showFocus) {
  if (showFocus == showFocus_) return;
  showFocus_ = showFocus;
  update();
}

// At depth 2 in a row 28 high, the left edge is 4 + 4 + 32 = 40 and the top (28 - 16) / 2 = 6.
QRect MgTreeRowWidget::chevronRect() const {
  const int left = kMargin + kPaddingLeft + kIndent * look_.depth;
  return QRect(left, (height() - kChevron) / 2, kChevron, kChevron);
}

QfColor MgTreeRowWidget::targetFill() const {
  if (look_.selected) return MgFills::selected(this);
  if (states() & MgState::hovered) return MgFills::hover(this);
  return QfColor{};
}

double MgTreeRowWidget::chevronTurn() const {
  return turn_->value();
}

QAccessible::State MgTreeRowWidget::accessibleState() const {
  QAccessible::State state = MgInteractive::accessibleState();
  // A leaf reports neither expanded nor collapsed.
  if (look_.hasChildren) {
    state.expandable = true;
    state.expanded = look_.expanded;
    state.collapsed = !look_.expanded;
  }
  return state;
}

void MgTreeRowWidget::updateAccessibility() {
  // A reused row must lose the hint and action of the parent node it showed before.
  if (!look_.hasChildren) {
    setAccessibleDescription(QString());
    setCustomAction(QString(), {});
    return;
  }
  const auto texts = l10n::marrowgateLocalizationsOrEnglish(this);
  const QString hint = look_.expanded ? texts->collapse() : texts->expand();
  setAccessibleDescription(hint);
  setCustomAction(hint, [this] { toggle(); });
}

void MgTreeRowWidget::placeContent() {
  if (!content_) return;
  // QRect::right() is the last pixel inside, hence the + 1. In a row too narrow for its depth, the
  // width stops at 0: at depth 2 and width 60, left is 60 but right only 48.
  const int left = chevronRect().right() + 1 + kChevronGap;
  const int right = width() - kMargin - kPaddingRight;
  content_->setGeometry(left, 0, std::max(0, right - left), height());
}

void MgTreeRowWidget::activate() {
  if (index_ >= 0) tree_->rowActivated(index_);
}

void MgTreeRowWidget::toggle() {
  if (index_ >= 0 && look_.hasChildren) tree_->rowToggled(index_);
}

// Hover is part of targetFill(), so a state change can start a move of the fill.
void MgTreeRowWidget::onStatesChanged(MgStates states) {
  fill_->moveTo(targetFill());
  MgInteractive::onStatesChanged(states);
}

void MgTreeRowWidget::mousePressEvent(QMouseEvent* event) {
  // Set on every press, so pressing another button while the middle one is held drops the middle
  // click.
  middlePressed_ = event->button() == Qt::MiddleButton;
  // Tested first because a context click can also arrive as a left-button press. Clearing
  // primaryTracking_ keeps its release from activating the row as well.
  if (isContextMenuClick(*event, isApplePlatformOf(this)) && claimContextPress(*event)) {
    primaryTracking_ = false;
    event->accept();
    if (index_ >= 0) tree_->rowContextMenu(index_, event->globalPosition().toPoint());
    return;
  }
  if (event->button() == Qt::LeftButton) {
    primaryTracking_ = true;
    // The chevron toggles only when press and release are both on it; a press there released
    // elsewhere in the row activates instead.
    chevronPressed_ = look_.hasChildren && chevronRect().contains(event->position().toPoint());
    event->accept();
    return;
  }
  if (middlePressed_) {
    event->accept();
    return;
  }
  event->ignore();
}

void MgTreeRowWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click counts as a click of its own.
  mousePressEvent(event);
}

void MgTreeRowWidget::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = rect().contains(event->position().toPoint());
  if (event->button() == Qt::MiddleButton && middlePressed_) {
    // The flags are cleared before the tree is called, as its callbacks may rebind or unbind this
    // row.
    middlePressed_ = false;
    event->accept();
    if (inside) activate();
    return;
  }
  // A left release without a tracked press, such as the end of a context click, is passed on.
  if (event->button() != Qt::LeftButton || !primaryTracking_) {
    event->ignore();
    return;
  }
  primaryTracking_ = false;
  event->accept();
  if (!inside) return;
  // On an Apple platform a Control-click is the context click, which the press handled.
  if (isApplePlatformOf(this) && (event->modifiers() & physicalControlModifier())) return;
  if (chevronPressed_ && chevronRect().contains(event->position().toPoint())) {
    toggle();
    return;
  }
  activate();
}

void MgTreeRowWidget::keyPressEvent(QKeyEvent* event) {
  // Keys the tree declines are ignored here, so Qt offers them to the parent widget.
  if (index_ >= 0 && tree_->rowKey(index_, event)) {
    event->accept();
    return;
  }
  event->ignore();
}

void MgTreeRowWidget::focusInEvent(QFocusEvent* event) {
  // The base class runs first, since the tree may rebind rows in answer to the focus change.
  MgInteractive::focusInEvent(event);
  if (index_ >= 0) tree_->rowFocusIn(index_);
}

void MgTreeRowWidget::focusOutEvent(QFocusEvent* event) {
  MgInteractive::focusOutEvent(event);
  if (index_ >= 0) tree_->rowFocusOut(index_);
}

void MgTreeRowWidget::resizeEvent(QResizeEvent* event) {
  MgInteractive::resizeEvent(event);
  placeContent();
}

void MgTreeRowWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(kMargin, 0, -kMargin, 0);
  const QfColor fill = fill_->painted(targetFill());
  if (fill.a > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.toQColor());
    painter.drawRoundedRect(box, kTreeRowWidgetRadius, kTreeRowWidgetRadius);
  }
  if (look_.hasChildren) {
    const QRectF chevron = chevronRect();
    painter.save();
    // Turns the icon about its own centre: halfway through the animation the angle is 45 degrees.
    // The saved state keeps the focus ring unrotated.
    painter.translate(chevron.center());
    painter.rotate(90 * turn_->value());
    painter.translate(-chevron.center());
    paintQfIcon(painter, chevron, QfIcons::chevronRight, kChevron,
                QfPalette::of(this).secondaryText(), this);
    painter.restore();
  }
  if (showFocus_ && MgKeyboardMode::value()) {
    focusRingDecoration(this, QfCornerRadii::all(kTreeRowWidgetRadius)).paint(painter, box);
  }
}

}  // namespace vellora::kit
