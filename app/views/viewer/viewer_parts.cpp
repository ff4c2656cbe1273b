/*
 * Builds three pieces of the viewer's interface: a message page for a file that can't be shown, a
 * pill that tells of a cloud photo's download, and a side panel around an inspector. The page and
 * the panel are laid out once, in their constructors, and Qt's layouts do the rest. The pill has
 * no layout: each new state sets its text, and the text decides whether it shows, how wide it is
 * and where it sits in its parent.
 */
#include "app/views/viewer/viewer_parts.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/l10n/app/app_localizations.h"
#include "app/views/viewer/viewer_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vellora::views {

namespace viewer_parts {

constexpr int kPillHeight = 36;
constexpr int kPillIcon = 16;
constexpr int kPillPadding = 14;
constexpr int kPillGap = 8;
constexpr int kPillBottomMargin = 24;

}  // namespace viewer_parts

ViewerUnsupportedPage::ViewerUnsupportedPage(const library::MediaEntry& item, bool locallyAvailable,
                                             std::function<void()> reveal, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("viewer-unsupported"));
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  auto* message = new QLabel(unsupportedMessage(this, item), this);
  message->setObjectName(QStringLiteral("viewer-unsupported-message"));
  message->setAlignment(Qt::AlignCenter);
  message->setWordWrap(true);
  // Starts from the label's own palette so that only the text colour changes and the other roles
  // stay.
  QPalette palette = message->palette();
  palette.setColor(QPalette::WindowText, kit::QfPalette::of(this).text().toQColor());
  message->setPalette(palette);
  column->addWidget(message);
  if (locallyAvailable) {
    column->addSpacing(12);
    auto* button = new kit::MgButton(revealInFileManagerLabel(this), std::move(reveal),
                                     kit::MgButtonKind::secondary, this);
    button->setObjectName(QStringLiteral("viewer-unsupported-reveal"));
    column->addWidget(button, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
}

ViewerCloudNotice::ViewerCloudNotice(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("viewer-cloud-notice"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // An explicit hide also keeps the pill hidden when its parent is shown, until setState has a
  // text for it.
  hide();
}

void ViewerCloudNotice::setState(std::optional<images::ViewerCloudImageState> state) {
  state_ = state;
  const auto texts = viewerTexts(this);
  // Cleared first, so no state, or a state without a text below, leaves the pill empty and
  // therefore hidden.
  text_.clear();
  if (state == images::ViewerCloudImageState::loading) {
    text_ = texts ? texts->downloadingFromCloudEllipsis() : QString();
  } else if (state == images::ViewerCloudImageState::failed) {
    text_ = texts ? texts->cloudPhotoOffline() : QString();
  }
  setAccessibleName(text_);
  setVisible(!text_.isEmpty());
  // The width follows the text, so a new text needs a new place. A later resize of the parent is
  // not followed here: place has to be called again.
  if (parentWidget()) place(parentWidget()->size());
  update();
}

QSize ViewerCloudNotice::sizeHint() const {
  using namespace viewer_parts;
  const int text = QFontMetrics(font()).horizontalAdvance(text_);
  // A text 150 pixels wide gives 14 * 2 + 16 + 8 + 150 = 202 by 36. paintEvent lays out icon and
  // text from the same constants, so the two must change together.
  return {kPillPadding * 2 + kPillIcon + kPillGap + text, kPillHeight};
}

void ViewerCloudNotice::place(QSize area) {
  // In an area of 800 by 600 a pill of 202 by 36 lands at (299, 540). In an area narrower than the
  // pill, the pill shrinks to the area's width.
  const QSize size = sizeHint().boundedTo(area);
  setGeometry((area.width() - size.width()) / 2,
              area.height() - size.height() - viewer_parts::kPillBottomMargin, size.width(),
              size.height());
  raise();
}

void ViewerCloudNotice::paintEvent(QPaintEvent*) {
  using namespace viewer_parts;
  if (text_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::QfPalette& palette = kit::QfPalette::of(this);
  QColor fill = palette.background().toQColor();
  fill.setAlphaF(0.85);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  // Half the height as radius makes the ends full half circles.
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  const bool failed = state_ == images::ViewerCloudImageState::failed;
  const QRectF icon(kPillPadding, (height() - kPillIcon) / 2.0, kPillIcon, kPillIcon);
  kit::paintQfIcon(p, icon, failed ? kit::QfIcons::warning : kit::QfIcons::cloudDownload, kPillIcon,
                   palette.text(), this);
  p.setPen(palette.text().toQColor());
  p.drawText(QRectF(icon.right() + kPillGap, 0, width() - icon.right() - kPillGap, height()),
             Qt::AlignLeft | Qt::AlignVCenter, text_);
}

ViewerDetailsPanel::ViewerDetailsPanel(QWidget* content, std::function<void()> close,
                                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("viewer-details"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(16, 10, 10, 10);
  const auto texts = viewerTexts(this);
  auto* title = new QLabel(texts ? texts->detailsTitle() : QString(), this);
  QFont bold = title->font();
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  header->addWidget(title, 1);
  auto* closeButton = new kit::MgIconButton(
      kit::QfIcons::close, texts ? texts->viewerClose() : QString(), std::move(close), this);
  closeButton->setObjectName(QStringLiteral("viewer-details-close"));
  header->addWidget(closeButton);
  column->addLayout(header);
  if (content) {
    // The panel becomes the content's Qt parent and so deletes it with itself.
    content->setParent(this);
    column->addWidget(content, 1);
  } else {
    // Without content, the stretch keeps the header at the top.
    column->addStretch(1);
  }
}

void ViewerDetailsPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::QfPalette& palette = kit::QfPalette::of(this);
  p.fillRect(rect(), palette.background().toQColor());
  // Drawn after the background, which would otherwise cover this one-pixel line on the left edge.
  p.fillRect(QRect(0, 0, 1, height()), palette.divider().toQColor());
}

}  // namespace vellora::views
