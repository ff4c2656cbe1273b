/*
 * Stacks a fixed-height header, with the title and the close button, over a body that takes the
 * remaining height, and leaves placement to nested layouts. The constructor does all the wiring;
 * after that the panel itself paints only the divider, on the header's last pixel row. The title
 * is painted by hand, so its text and heading role reach assistive technology through an
 * accessible name and a factory registered with QAccessible.
 */
#include "app/kit/mg/panel.h"

#include "app/kit/mg/icon_button.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vellora::kit {

namespace {

constexpr int kPanelPaddingX = 8;
constexpr int kTitleInset = 4;

// The panel's title: one line, elided, announced as a heading.
class PanelHeading : public QWidget {
 public:
  PanelHeading(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setAccessibleName(title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 44 - 1 = 43 pixels, matching the row's bottom margin of 1, so the pixel row at y = 43 stays
    // free for the divider.
    setFixedHeight(MgPanel::kHeaderHeight - 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawStyledText(painter, QRectF(rect()).adjusted(kTitleInset, 0, 0, 0), title_,
                   QfTypography::title14(this).withEllipsis());
  }

 private:
  QString title_;
};

QAccessibleInterface* headingAccessible(const QString&, QObject* object) {
  // PanelHeading has no Q_OBJECT, so the class name passed in cannot tell it from a plain QWidget;
  // the cast can.
  if (auto* heading = dynamic_cast<PanelHeading*>(object)) {
    return new QAccessibleWidget(heading, QAccessible::Heading);
  }
  return nullptr;
}

}  // namespace

MgPanel::MgPanel(QString title, std::function<void()> onClose, QWidget* body, QWidget* parent)
    : QWidget(parent), body_(body) {
  static const bool installed = [] {
    QAccessible::installFactory(headingAccessible);
    return true;
  }();
  Q_UNUSED(installed);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  header->setFixedHeight(kHeaderHeight);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(kPanelPaddingX, 0, kPanelPaddingX, 1);
  row->setSpacing(0);
  heading_ = new PanelHeading(std::move(title), header);
  row->addWidget(heading_, 1);
  close_ =
      new MgIconButton(QfIcons::close, l10n::marrowgateLocalizationsOrEnglish(this)->closeNotice(),
                       std::move(onClose), header);
  row->addWidget(close_, 0, Qt::AlignVCenter);
  column->addWidget(header);
  // The body is dereferenced untested, so it must not be null. Reparenting makes the panel its
  // owner.
  body_->setParent(this);
  column->addWidget(body_, 1);
}

void MgPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, kHeaderHeight - 1, width(), 1),
                   QfPalette::of(this).divider().toQColor());
}

}  // namespace vellora::kit
