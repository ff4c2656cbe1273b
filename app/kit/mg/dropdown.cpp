/*
 * Draws a button with the current label and a chevron, and opens a menu of the labels below it.
 * setEntries stores the labels, the current index and the callback; a press then runs pressRule,
 * which builds the menu rows or finishes a menu that is still open. Choosing a row only runs the
 * callback, so the shown label changes when the caller calls setEntries again. Hover and disabled
 * states feed targetFill, which serves both the fill's moves and the painting.
 */
#include "app/kit/mg/dropdown.h"

#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/menu_items.h"
#include "app/kit/mg/menu_panel.h"
#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr int kDropdownHeight = 32;
constexpr int kDropdownPaddingStart = 10;
constexpr int kDropdownPaddingEnd = 8;
constexpr int kDropdownGap = 8;
constexpr int kDropdownIcon = 16;
constexpr double kDropdownRadius = 6;
constexpr int kDropdownMenuGap = 2;

}  // namespace

MgDropdownButton::MgDropdownButton(QWidget* parent)
    : MgInteractive(parent), fill_(new MgStateFill(this)) {
  setObjectName(QStringLiteral("MgDropdown"));
  setButton(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

MgDropdownButton::~MgDropdownButton() {
  // An open menu is anchored to this button, so it ends with it.
  if (menu_) menu_->finish();
}

// A current index, when given, must lie within labels. A menu that is already open keeps the
// labels and callback it was built with.
void MgDropdownButton::setEntries(std::vector<QString> labels, std::optional<int> current,
                                  std::function<void(int)> onChosen, QString semanticsLabel) {
  labels_ = std::move(labels);
  current_ = current;
  onChosen_ = std::move(onChosen);
  setSemanticsLabel(std::move(semanticsLabel));
  setAccessibleDescription(shownLabel());
  if (onChosen_) {
    setOnPress([this] { pressRule(); });
  } else {
    // Without a callback there is nothing to choose, so a press must not open the menu.
    setOnPress(nullptr);
  }
  // The width depends on the shown label, so the layout has to ask for the size hint again.
  updateGeometry();
  update();
}

QString MgDropdownButton::shownLabel() const {
  return current_ ? labels_[static_cast<std::size_t>(*current_)] : QString();
}

bool MgDropdownButton::isMenuOpen() const {
  // The panel may still exist after it has finished, so the pointer alone does not tell that the
  // menu is open.
  return menu_ && !menu_->isFinished();
}

MgMenuPanel* MgDropdownButton::menuPanel() const {
  return isMenuOpen() ? menu_.data() : nullptr;
}

void MgDropdownButton::pressRule() {
  // A press while the menu is open closes it and opens no new one.
  if (isMenuOpen()) {
    menu_->finish();
    return;
  }
  std::vector<AppMenuEntry> entries;
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    AppMenuItem item;
    item.label = labels_[i];
    // An absent current index equals no position, so then no row is checked.
    item.checked = current_ == static_cast<int>(i);
    if (onChosen_) {
      const int position = static_cast<int>(i);
      // The row holds its own copy of the callback and its position, and so needs nothing from the
      // button when it is chosen.
      item.action = [chosen = onChosen_, position] { chosen(position); };
    }
    entries.emplace_back(std::move(item));
  }
  // Without a current entry the highlight starts on the first row.
  const int focusAt = current_.value_or(0);
  // The lambdas below may run after the button is gone, so they hold guarded pointers instead of
  // this.
  QPointer<MgDropdownButton> self(this);
  MgContextMenu::Options options;
  options.prepare = [self, focusAt](MgMenuPanel& panel) {
    if (!self) return;
    self->menu_ = &panel;
    panel.setMinimumRowWidth(0);
    QPointer<MgDropdownButton> owner = self;
    // The anchor answers in window coordinates and lines up the leading edges. For a button 120
    // wide at x 200 and a menu 180 wide, left to right gives x 200; right to left gives 200 + 120
    // - 180 = 140, so both right edges lie at 320.
    panel.setAnchor([owner](const QSize&, const QSize& size) {
      if (!owner || !owner->window()) return QPoint();
      const QWidget* root = owner->window();
      const bool rtl = owner->layoutDirection() == Qt::RightToLeft;
      const QPoint corner = owner->mapTo(root, QPoint(0, owner->height() + kDropdownMenuGap));
      return rtl ? QPoint(corner.x() + owner->width() - size.width(), corner.y()) : corner;
    });
    // An empty list has no row to highlight.
    if (focusAt < static_cast<int>(panel.rows().size())) panel.highlight(focusAt);
  };
  MgContextMenu::show(this, std::move(entries), mapToGlobal(QPoint(0, height() + kDropdownMenuGap)),
                      std::move(options));
}

QfColor MgDropdownButton::targetFill() const {
  const QfPalette& palette = QfPalette::of(this);
  const MgStates s = states();
  const QfColor base = (s & MgState::disabled) ? palette.hoverFill() : palette.background();
  // The hover colour is blended over the base, so the result still shows the background beneath
  // it.
  if (MgFills::shown(s) & MgState::hovered) return alphaBlend(MgFills::hover(this), base);
  return base;
}

QSize MgDropdownButton::sizeHint() const {
  const QFont font = QfTypography::body14(this).toFont();
  const double text = QFontMetricsF(font).horizontalAdvance(shownLabel());
  // The text width is rounded up so that a fraction of a pixel does not cause an ellipsis: a label
  // 61.3 wide gives 10 + 62 + 8 + 16 + 8 = 104.
  return QSize(kDropdownPaddingStart + static_cast<int>(std::ceil(text)) + kDropdownGap +
                   kDropdownIcon + kDropdownPaddingEnd,
               kDropdownHeight);
}

QSize MgDropdownButton::minimumSizeHint() const {
  // Leaves no room for text, just the icon between the paddings: 10 + 16 + 8 = 34.
  return QSize(kDropdownPaddingStart + kDropdownIcon + kDropdownPaddingEnd, kDropdownHeight);
}

void MgDropdownButton::onStatesChanged(MgStates states) {
  fill_->moveTo(targetFill());
  MgInteractive::onStatesChanged(states);
}

void MgDropdownButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  const MgStates s = states();
  const bool disabled = s & MgState::disabled;
  // Half a pixel inwards puts the 1 px border on pixel centres and keeps it whole inside the
  // widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(palette.controlBorder().toQColor(), 1));
  painter.setBrush(fill_->painted(targetFill()).toQColor());
  painter.drawRoundedRect(box, kDropdownRadius, kDropdownRadius);

  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The paddings are named by reading direction, so they swap sides in right-to-left layouts.
  const QRectF content =
      QRectF(rect()).adjusted(rtl ? kDropdownPaddingEnd : kDropdownPaddingStart, 0,
                              -(rtl ? kDropdownPaddingStart : kDropdownPaddingEnd), 0);
  const double iconX = rtl ? content.left() : content.right() - kDropdownIcon;
  paintQfIcon(
      painter,
      QRectF(iconX, content.center().y() - kDropdownIcon / 2.0, kDropdownIcon, kDropdownIcon),
      QfIcons::chevronUpDown, kDropdownIcon, disabled ? palette.secondaryText() : palette.icon(),
      this);
  // The text gives up 16 + 8 = 24 px on the icon's side, and a longer label is elided there.
  const QRectF textBox = rtl ? content.adjusted(kDropdownIcon + kDropdownGap, 0, 0, 0)
                             : content.adjusted(0, 0, -(kDropdownIcon + kDropdownGap), 0);
  const bool muted = disabled || !current_;
  drawStyledText(painter, textBox, shownLabel(),
                 QfTypography::body14(this)
                     .withColor(muted ? palette.secondaryText() : palette.text())
                     .withEllipsis(),
                 (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  // Painted last, so the fill and border do not cover the ring.
  if (s & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(kDropdownRadius)).paint(painter, rect());
  }
}

}  // namespace vellora::kit
