#include "app/shell/app_root_homes.h"

#include "app/kit/mg/button.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/localization_scope.h"

#include <QPainter>

namespace vellora::shell {

namespace {

constexpr double kIconSize = 32;
constexpr double kContentWidth = 360;
constexpr double kGap = 12;
constexpr double kTitleHeight = 22;
constexpr double kTextHeight = 20;

void fillBackground(QWidget* widget) {
  QPainter painter(widget);
  painter.fillRect(widget->rect(), kit::QfPalette::of(widget).background().toQColor());
}

}  // namespace

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("appLoadingScreen"));
}

void LoadingScreen::paintEvent(QPaintEvent*) {
  fillBackground(this);
}

LibraryWindowPlaceholder::LibraryWindowPlaceholder(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("libraryWindow"));
}

void LibraryWindowPlaceholder::paintEvent(QPaintEvent*) {
  fillBackground(this);
}

PreparationFailedScreen::PreparationFailedScreen(std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent),
      retry_(new kit::MgButton(QString(), std::move(onRetry), kit::MgButtonKind::primary, this)) {
  setObjectName(QStringLiteral("appPreparationFailedScreen"));
  retry_->setObjectName(QStringLiteral("appPreparationRetry"));
}

void PreparationFailedScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!localeChanges_.active()) {
    if (const l10n::LocalizationScope* scope = l10n::LocalizationScope::nearest(this)) {
      localeChanges_ =
          scope->localeChanges().listen([this](const l10n::LocaleId&) { updateTexts(); });
    }
  }
  updateTexts();
}

void PreparationFailedScreen::updateTexts() {
  if (const auto texts = l10n::AppLocalizations::of(this)) retry_->setLabel(texts->tryAgain());
  const QSize button = retry_->sizeHint();
  const QRectF content = contentRect();
  retry_->setGeometry(QRect(QPoint(qRound(content.center().x() - button.width() / 2.0),
                                   qRound(content.bottom() - button.height())),
                            button));
  update();
}

QRectF PreparationFailedScreen::contentRect() const {
  const double height = kIconSize + kGap + kTitleHeight + kGap / 2 + kTextHeight + kGap * 2 +
                        retry_->sizeHint().height();
  return QRectF((width() - kContentWidth) / 2, (this->height() - height) / 2, kContentWidth,
                height);
}

void PreparationFailedScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateTexts();
}

void PreparationFailedScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const kit::QfPalette& palette = kit::QfPalette::of(this);
  painter.fillRect(rect(), palette.background().toQColor());
  const auto texts = l10n::AppLocalizations::of(this);
  if (!texts) return;
  const QRectF content = contentRect();
  QRectF icon(content.center().x() - kIconSize / 2, content.top(), kIconSize, kIconSize);
  kit::paintQfIcon(painter, icon, kit::QfIcons::warning, kIconSize, palette.icon(), this);
  QRectF title(content.left(), icon.bottom() + kGap, content.width(), kTitleHeight);
  painter.setFont(kit::QfTypography::title14(this).toFont());
  painter.setPen(palette.text().toQColor());
  painter.drawText(title, Qt::AlignHCenter | Qt::AlignVCenter, texts->libraryOpenFailedTitle());
  QRectF message(content.left(), title.bottom() + kGap / 2, content.width(), kTextHeight);
  painter.setFont(kit::QfTypography::secondary12(this).toFont());
  painter.setPen(kit::QfTypography::secondary12(this).color.value_or(palette.text()).toQColor());
  painter.drawText(message, Qt::AlignHCenter | Qt::AlignVCenter, texts->tryAgainMessage());
}

}  // namespace vellora::shell
