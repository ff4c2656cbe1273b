/*
 * Lays out a strip of icon, message, optional action button and close button, paints its
 * background and announces itself when shown. The constructor builds all children and hands the
 * callbacks on to the buttons. The banner has no code of its own to go away on dismissal, so that
 * is up to onDismiss.
 */
#include "app/kit/mg/notice_banner.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>

namespace vellora::kit {

MgNoticeBanner::MgNoticeBanner(QString message, QfIcons icon, std::function<void()> onDismiss,
                               std::optional<QString> actionLabel, std::function<void()> onAction,
                               QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("MgNoticeBanner"));
  // Has to come before the message is moved into the label below, or the name could end up empty.
  setAccessibleName(message);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 4, 12, 4);
  row->setSpacing(0);
  row->addWidget(new MgIconView(
                     icon, 16, [](const QfPalette& p) { return p.icon(); }, this),
                 0, Qt::AlignVCenter);
  row->addSpacing(8);
  message_ = new MgStyledLabel(
      std::move(message), [](const QWidget* place) { return QfTypography::body12(place); }, this);
  message_->setWordWrap(true);
  row->addWidget(message_, 1, Qt::AlignVCenter);
  row->addSpacing(8);
  // An empty function counts as false, so a label without an action makes no button and action_
  // stays null.
  if (actionLabel && onAction) {
    action_ = new MgButton(std::move(*actionLabel), std::move(onAction), MgButtonKind::text, this);
    action_->setObjectName(QStringLiteral("section-notice-action"));
    row->addWidget(action_, 0, Qt::AlignVCenter);
    row->addSpacing(4);
  }
  dismiss_ = new MgIconButton(QfIcons::close, l10n::AppLocalizations::of(this)->dismissNotice(),
                              std::move(onDismiss), this);
  dismiss_->setObjectName(QStringLiteral("section-notice-dismiss"));
  dismiss_->setButtonSize(24, 16);
  row->addWidget(dismiss_, 0, Qt::AlignVCenter);
}

void MgNoticeBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QfPalette& palette = QfPalette::of(this);
  painter.fillRect(rect(), palette.panel().toQColor());
  // The last pixel row: at a height of 48 the line lies at y 47, within the 4 px bottom margin and
  // so clear of the children.
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette.divider().toQColor());
}

// Runs at every show, so a banner hidden and shown again is announced again.
void MgNoticeBanner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A live region: read out as one unit when it appears.
  QAccessibleEvent shown(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&shown);
}

}  // namespace vellora::kit
