/*
 * Draws the title line of a sidebar group in a static or a collapsible form. The header's
 * constructor chooses: with a handler it adds a HeaderToggle, without one a MgSidebarHeaderTitle.
 * The toggle's press action is the handler itself, so the collapsed state and the chevron change
 * only through setCollapsed on the header, which passes the value on to the toggle. Both forms
 * share one title style and are announced as headings, the static one through an accessibility
 * factory.
 */
#include "app/kit/mg/sidebar_header.h"

#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>

namespace vellora::kit {

namespace {

constexpr int kSidebarHeaderPaddingX = 8;
constexpr double kSidebarHeaderRadius = 6;
constexpr double kChevron = 16;
constexpr double kChevronGap = 4;
constexpr int kStateMs = 120;

QfTextStyle titleStyle(const QWidget* context) {
  return QfTypography::style(context, 14, QfPalette::of(context).secondaryText(), 600)
      .withEllipsis();
}

// Null tells Qt that this factory doesn't handle the object, so others can. The name must equal
// the class name in the meta-object, namespace included; if the class is renamed or moved without
// changing this string, it still compiles but the title loses its heading role.
QAccessibleInterface* headingFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("vellora::kit::MgSidebarHeaderTitle") || !object->isWidgetType()) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Heading);
}

// The collapsible title part.
class HeaderToggle : public MgInteractive {
 public:
  // turn_ starts at the value for the given state, 1 for collapsed and 0 for expanded, so a new
  // header shows its chevron in place without a first animation.
  HeaderToggle(QString title, bool collapsed, std::function<void()> onToggle, QWidget* parent)
      : MgInteractive(parent),
        title_(std::move(title)),
        collapsed_(collapsed),
        fill_(new MgStateFill(this)),
        turn_(new QfTransition(this, collapsed ? 1 : 0)) {
    setSemanticsLabel(title_);
    setLabelReplacesContent(true);
    setOnPress(std::move(onToggle));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(MgSidebarHeader::kHeight);
    // Each step of the turn repaints the toggle, and paintEvent reads the current value from
    // turn_.
    connect(turn_, &QfTransition::valueChanged, this, qOverload<>(&QWidget::update));
    updateHint();
  }

  void setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) return;
    collapsed_ = collapsed;
    // A hidden toggle gets a duration of 0, as nobody would see the chevron turn.
    turn_->animateTo(collapsed ? 1 : 0, isVisible() ? QfMotion::duration(this, kStateMs) : 0);
    updateHint();
    QAccessible::State changed;
    // In a state change event the set flags name the states that changed, not their new values.
    // Both flip together, so both are set. collapsed_ is already updated, so accessibleState gives
    // the new values when asked.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }

  QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
  QAccessible::State accessibleState() const override {
    QAccessible::State state = MgInteractive::accessibleState();
    state.expandable = true;
    state.expanded = !collapsed_;
    state.collapsed = collapsed_;
    return state;
  }

 protected:
  void onStatesChanged(MgStates states) override {
    fill_->moveTo(targetFill(states));
    MgInteractive::onStatesChanged(states);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QfColor fill = fill_->painted(targetFill(states()));
    if (fill.a > 0) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill.toQColor());
      painter.drawRoundedRect(box, kSidebarHeaderRadius, kSidebarHeaderRadius);
    }
    const QRectF content = box.adjusted(kSidebarHeaderPaddingX, 0, -kSidebarHeaderPaddingX, 0);
    const double chevronLeft = content.right() - kChevron;
    // The title stops 4 px before the chevron. In a toggle 200 wide the content runs from 8 to
    // 192, the chevron starts at 176 and the title gets 176 - 4 - 8 = 164.
    drawStyledText(
        painter,
        QRectF(content.left(), 0, chevronLeft - kChevronGap - content.left(), box.height()), title_,
        titleStyle(this));
    const QRectF chevron(chevronLeft, (box.height() - kChevron) / 2, kChevron, kChevron);
    // Turns the chevron about its own centre: move the origin there, rotate, move back. A value of
    // 0.5 gives -45 degrees, halfway counter-clockwise. The restore keeps the focus ring below
    // from being turned as well.
    painter.save();
    painter.translate(chevron.center());
    painter.rotate(-90 * turn_->value());
    painter.translate(-chevron.center());
    paintQfIcon(painter, chevron, QfIcons::chevronDown, kChevron,
                QfPalette::of(this).secondaryText(), this);
    painter.restore();
    if (states() & MgState::focused) {
      focusRingDecoration(this, QfCornerRadii::all(kSidebarHeaderRadius)).paint(painter, box);
    }
  }

 private:
  // Only hover changes the fill; focus is shown by the ring in paintEvent.
  QfColor targetFill(MgStates states) const {
    return states & MgState::hovered ? MgFills::hover(this) : QfColor{};
  }

  // Names what a press would bring, not the present state, so it has to run again after each
  // change of collapsed_.
  void updateHint() {
    const auto texts = l10n::marrowgateLocalizationsOrEnglish(this);
    setAccessibleDescription(collapsed_ ? texts->expand() : texts->collapse());
  }

  QString title_;
  bool collapsed_;
  MgStateFill* fill_;
  QfTransition* turn_;
};

}  // namespace

MgSidebarHeaderTitle::MgSidebarHeaderTitle(QString title, QWidget* parent)
    : QWidget(parent), title_(std::move(title)) {
  // The static local runs the installation once, however many titles are made. It comes before
  // anything asks for this widget's accessible interface, because Qt keeps the interface it has
  // made for an object.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(headingFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  setAccessibleName(title_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(MgSidebarHeader::kHeight);
}

void MgSidebarHeaderTitle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawStyledText(painter, rect(), title_, titleStyle(this));
}

MgSidebarHeader::MgSidebarHeader(QString title, bool collapsed, std::function<void()> onToggle,
                                 QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), collapsed_(collapsed), trailing_(trailing) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  // Only this branch sets toggle_, so a header without a handler reports itself as not
  // collapsible.
  if (onToggle) {
    // The toggle carries its own padding, inside its hover fill.
    row->setContentsMargins(0, 0, trailing ? kSidebarHeaderPaddingX : 0, 0);
    toggle_ = new HeaderToggle(title_, collapsed, std::move(onToggle), this);
    row->addWidget(toggle_, 1);
  } else {
    row->setContentsMargins(kSidebarHeaderPaddingX, 0, kSidebarHeaderPaddingX, 0);
    row->addWidget(new MgSidebarHeaderTitle(title_, this), 1);
  }
  // The title part has stretch 1 and this control 0, so the title takes the free width.
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void MgSidebarHeader::setCollapsed(bool collapsed) {
  if (collapsed == collapsed_) return;
  collapsed_ = collapsed;
  // The cast holds because toggle_ is only ever set to a HeaderToggle, a type known in this source
  // alone. A static header just stores the flag.
  if (toggle_) static_cast<HeaderToggle*>(toggle_)->setCollapsed(collapsed);
}

}  // namespace vellora::kit
