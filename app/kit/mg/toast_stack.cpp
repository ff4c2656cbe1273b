/*
 * Mirrors the controller's toast list as a column of cards in the host's bottom right corner. The
 * constructor only sets up the layout and the subscription; rebuild() then drops cards whose id
 * has left the list, creates missing ones, restores list order and has the layer measured and
 * placed again. Cards dismiss themselves through the controller, and its change signal leads back
 * into rebuild().
 */
#include "app/kit/mg/toast_stack.h"

#include "app/kit/mg/soft_shadow.h"

#include "app/kit/mg/toast_card.h"
#include "app/kit/mg/toast_controller.h"
#include "app/kit/qf/palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace vellora::kit {

MgToastStack::MgToastStack(MgToastController& controller, QWidget* opener)
    : OverlayLayer(Kind::free, opener), controller_(controller), column_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("MgToastStack"));
  setHandlesEscape(false);
  setFocusPolicy(Qt::NoFocus);
  // The layer carries a margin for the cards' shadow; the cards stay 16 from the edges.
  const int outer = kShadowMargin;
  column_->setContentsMargins(outer, outer, kEdge, kEdge);
  column_->setSpacing(kGap);
  column_->setSizeConstraint(QLayout::SetFixedSize);
  // A 300 x 100 layer in an 800 x 600 host sits at (500, 500); one larger than the host starts at
  // 0.
  setPlacement([this](const QSize& hostSize) {
    const QSize size = sizeHint();
    return QRect(std::max(0, hostSize.width() - size.width()),
                 std::max(0, hostSize.height() - size.height()), size.width(), size.height());
  });
  connect(&controller_, &MgToastController::toastsChanged, this, &MgToastStack::rebuild);
}

MgToastCard* MgToastStack::card(int id) const {
  const auto found = cards_.find(id);
  return found == cards_.end() ? nullptr : found->second.data();
}

void MgToastStack::rebuild() {
  const auto& toasts = *controller_.toasts();
  for (auto it = cards_.begin(); it != cards_.end();) {
    const bool kept = std::any_of(toasts.begin(), toasts.end(),
                                  [&](const MgToast& toast) { return toast.id == it->first; });
    if (kept) {
      ++it;
      continue;
    }
    if (MgToastCard* gone = it->second) {
      column_->removeWidget(gone);
      gone->hide();
      // Later: the card may be in its own timer or button callback right now.
      gone->deleteLater();
    }
    it = cards_.erase(it);
  }
  for (const MgToast& toast : toasts) {
    QPointer<MgToastCard>& slot = cards_[toast.id];
    if (!slot) {
      // The callback outlives this loop, so it holds the id by value, not the toast or the slot.
      const int id = toast.id;
      MgToastController* controller = &controller_;
      slot = new MgToastCard(
          toast.message, toast.kind, toast.action, [controller, id] { controller->dismiss(id); },
          controller_.timers(), this);
    }
    // Removing a kept card and appending it again makes the column follow list order without
    // rebuilding the card.
    column_->removeWidget(slot);
    column_->addWidget(slot, 0, Qt::AlignRight);
    slot->show();
  }
  // sizeHint() must count the new cards before the placement reads it.
  column_->activate();
  if (host() && host()->root()) relayout(host()->root()->size());
  // The shadows are painted by this widget, so it must repaint when cards move.
  update();
}

void MgToastStack::paintEvent(QPaintEvent*) {
  // The kit's drop shadow (text at alpha 0.16, 4 down, blur 16), drawn as soft rings.
  QPainter painter(this);
  const QfColor shadow = QfPalette::of(this).text().withAlpha(0.16);
  for (const auto& [id, card] : cards_) {
    if (!card || !card->isVisible()) continue;
    paintSoftShadow(painter, QRectF(card->geometry()), 8, shadow, 4, 16);
  }
}

}  // namespace vellora::kit
