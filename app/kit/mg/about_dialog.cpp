/*
 * Shows the app's name, description, version, legal text and links in a dialog, with a close
 * button beneath. The constructor builds two parts: a scrolling body and a row of actions that
 * stays in view. heightForWidth() and resizeEvent() measure the row in the same way, so the height
 * asked for and the height laid out agree. The close button and a plain Enter both end the dialog
 * through finish() on the route, which is also the parent widget.
 */
#include "app/kit/mg/about_dialog.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/wrap_layout.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/tabular_text.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vellora::kit {

namespace {

// One centred line with tabular figures.
class TabularLine : public QWidget {
 public:
  TabularLine(QString text, QfTextStyle style, QWidget* parent)
      : QWidget(parent), text_(std::move(text)), style_(std::move(style)) {
    // The text is painted by hand, so without this name a screen reader would have nothing to
    // read.
    setAccessibleName(text_);
  }
  QSize sizeHint() const override {
    // Rounded up, since a width of 81.2 cut to 81 could clip the last figure.
    const QFontMetricsF metrics(style_.toFont());
    return QSize(static_cast<int>(std::ceil(tabularWidth(text_, metrics))),
                 static_cast<int>(std::ceil(metrics.height())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawTabularLine(painter, rect(), text_, style_, Qt::AlignCenter);
  }

 private:
  QString text_;
  QfTextStyle style_;
};

// Returns the same label, so the call can wrap the argument of addWidget().
QLabel* centred(QLabel* label) {
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return label;
}

}  // namespace

MgAboutDialog::MgAboutDialog(Config config, MgDialogRoute& route)
    : QWidget(&route), route_(&route) {
  setObjectName(QStringLiteral("MgAboutDialog"));
  setAccessibleName(QStringLiteral("Vellora"));
  // Takes focus by click or from code, but is no stop for the Tab key.
  setFocusPolicy(Qt::ClickFocus);
  route.setDialog(this);
  route.setPreferredWidth(kWidth);
  const auto texts = l10n::marrowgateLocalizationsOrEnglish(&route);
  const QfPalette& palette = QfPalette::of(&route);

  bodyContent_ = new QWidget;
  auto* column = new QVBoxLayout(bodyContent_);
  column->setContentsMargins(24, 24, 24, 16);
  // With no spacing from the layout, the gaps are just the ones added by hand below. Optional
  // sections add theirs inside their own check, so an empty one leaves no hole.
  column->setSpacing(0);
  if (config.logo) {
    // From here on the body owns the logo and deletes it with its other children.
    config.logo->setParent(bodyContent_);
    config.logo->setFixedSize(64, 64);
    column->addWidget(config.logo, 0, Qt::AlignHCenter);
  } else {
    // Holds the logo's place: at the body's natural height the title starts at 24 + 64 + 12 = 100
    // pixels either way.
    column->addSpacing(64);
  }
  column->addSpacing(12);
  column->addWidget(centred(mg_dialog::textLabel(QStringLiteral("Vellora"),
                                                 QfTypography::style(&route, 20, std::nullopt, 600),
                                                 bodyContent_)));
  column->addSpacing(4);
  column->addWidget(centred(mg_dialog::textLabel(
      config.description, QfTypography::body14(&route).withColor(palette.secondaryText()),
      bodyContent_)));
  column->addSpacing(8);
  column->addWidget(new TabularLine(config.version, QfTypography::body14(&route), bodyContent_));
  if (!config.details.empty()) {
    column->addSpacing(4);
    for (const QString& line : config.details) {
      column->addWidget(new TabularLine(line, QfTypography::secondary12(&route), bodyContent_));
    }
  }
  column->addSpacing(12);
  column->addWidget(
      centred(mg_dialog::textLabel(config.legal, QfTypography::secondary12(&route), bodyContent_)));
  if (!config.links.empty()) {
    column->addSpacing(12);
    auto* links = new QWidget(bodyContent_);
    auto* wrap = new MgWrapLayout(4, Qt::AlignHCenter, links);
    for (Link& link : config.links) {
      // The callback is moved out of the constructor's own copy of the config, so the caller's
      // links are not touched by it.
      auto* button = new MgButton(link.label, std::move(link.onPress), MgButtonKind::text, links);
      linkButtons_.push_back(button);
      wrap->addWidget(button);
    }
    column->addWidget(links);
  }

  body_ = new QScrollArea(this);
  // The scroll area becomes the owner of bodyContent_, which was made without a parent.
  body_->setWidget(bodyContent_);
  // The body follows the width of the viewport, so long text has to wrap; there is no sideways
  // scrolling.
  body_->setWidgetResizable(true);
  body_->setFrameShape(QFrame::NoFrame);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body_->setFocusPolicy(Qt::NoFocus);
  body_->viewport()->setAutoFillBackground(false);
  // Must come after setWidget(), which turns the background fill on. With both fills off, the
  // surface painted in paintEvent() shows through.
  bodyContent_->setAutoFillBackground(false);

  actionsRow_ = new QWidget(this);
  auto* actions = new MgWrapLayout(8, Qt::AlignTrailing, actionsRow_);
  actions->setContentsMargins(24, 8, 24, 16);
  // The button's callback may outlive the route; the QPointer is null by then and the press does
  // nothing.
  QPointer<MgDialogRoute> owner = &route;
  closeButton_ = new MgButton(
      texts->dialogClose(),
      [owner] {
        if (owner) owner->finish();
      },
      MgButtonKind::secondary, actionsRow_);
  closeButton_->setDefaultAction(true);
  actions->addWidget(closeButton_);
  mg_dialog::focusLater(this);
}

QSize MgAboutDialog::sizeHint() const {
  return QSize(kWidth, heightForWidth(kWidth));
}

int MgAboutDialog::heightForWidth(int width) const {
  // Measures the content itself, not the scroll area, whose own size hint does not stand for the
  // full text.
  return mg_dialog::heightAt(bodyContent_, width) + mg_dialog::heightAt(actionsRow_, width);
}

void MgAboutDialog::resizeEvent(QResizeEvent*) {
  const int w = width();
  const int actionsHeight = mg_dialog::heightAt(actionsRow_, w);
  // The actions row gets its height first and the body takes the rest: of 400 pixels with a row of
  // 60, the body gets 340 and scrolls if it needs more.
  const int bodyHeight = std::max(0, height() - actionsHeight);
  body_->setGeometry(0, 0, w, bodyHeight);
  actionsRow_->setGeometry(0, bodyHeight, w, actionsHeight);
}

void MgAboutDialog::keyPressEvent(QKeyEvent* event) {
  if (!mg_dialog::isPlainEnter(*event) ||
      mg_dialog::insideKitControl(QApplication::focusWidget(), this)) {
    // An ignored key goes on to the parent widget, so keys not handled here can still be handled
    // there.
    event->ignore();
    return;
  }
  // Accepted before finish(), so nothing in this method touches the event or the dialog after the
  // route has been told to end.
  event->accept();
  if (route_) route_->finish();
}

void MgAboutDialog::mousePressEvent(QMouseEvent* event) {
  // QWidget would ignore the press and let it travel to the route behind; accepting it keeps a
  // click on the dialog's empty areas here.
  event->accept();
}

void MgAboutDialog::paintEvent(QPaintEvent*) {
  mg_dialog::paintSurface(this);
}

}  // namespace vellora::kit
