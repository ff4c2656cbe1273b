/*
 * Builds the viewer's top bar from a model and a set of actions, and paints its texts and fading
 * background. The constructor works out the date, name and counter strings, then adds the buttons
 * in order, leaving an action empty where the model doesn't permit it. The more menu later finds
 * its button by object name to open below it. The bar takes its model only at construction, so
 * changed values need a new bar.
 */
#include "app/views/viewer/viewer_top_bar.h"

#include "app/kit/base/day_label_messages.h"
#include "app/kit/mg/context_menu.h"
#include "app/kit/mg/icon_button.h"
#include "app/kit/mg/window_drag_area.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/tabular_text.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/number_locale.h"
#include "app/views/viewer/viewer_texts.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>

namespace vellora::views {

namespace viewer_bar {

// The date over the file name, each on one line cut with an ellipsis; the name always runs
// left to right.
class TitleBlock : public QWidget {
 public:
  TitleBlock(QString title, QString fileName, QWidget* parent)
      : QWidget(parent), title_(std::move(title)), fileName_(std::move(fileName)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(fileName_.isEmpty() ? title_ : title_ + u'\n' + fileName_);
  }
  QSize sizeHint() const override { return {40, fileName_.isEmpty() ? 20 : 36}; }
  // A minimum width of 0 lets the row shrink this block to nothing, so the texts give way and not
  // the buttons.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const kit::QfPalette& palette = kit::QfPalette::of(this);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetricsF titleMetrics(bold);
    const QFontMetricsF nameMetrics(font());
    const double lines = titleMetrics.height() + (fileName_.isEmpty() ? 0 : nameMetrics.height());
    // Centres the lines as one group: in a block 44 high, lines of 18 and 16 leave 10, so the
    // title starts at y = 5 and the file name at y = 23.
    double y = (height() - lines) / 2;
    p.setFont(bold);
    p.setPen(palette.text().toQColor());
    p.drawText(QRectF(0, y, width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(title_, Qt::ElideRight, width()));
    if (fileName_.isEmpty()) return;
    y += titleMetrics.height();
    p.setFont(font());
    p.setPen(palette.secondaryText().toQColor());
    // Both the painter and the text option run left to right, so a right-to-left interface neither
    // moves the name to the other side nor reorders its parts.
    p.setLayoutDirection(Qt::LeftToRight);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setTextDirection(Qt::LeftToRight);
    p.drawText(QRectF(0, y, width(), nameMetrics.height()),
               nameMetrics.elidedText(fileName_, Qt::ElideRight, width()), option);
  }

 private:
  QString title_;
  QString fileName_;
};

// "n of count" in tabular figures and the secondary colour.
class Counter : public QWidget {
 public:
  Counter(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text_);
  }
  QSize sizeHint() const override {
    // Rounds up and adds a pixel so the last figure isn't cut: a text 41.2 wide asks for 43.
    return {int(std::ceil(kit::tabularWidth(text_, QFontMetricsF(font())))) + 1, 20};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(kit::QfPalette::of(this).secondaryText().toQColor());
    const QFontMetricsF metrics(font());
    // The point lies on the baseline: at height 20 with ascent 12 and descent 4 it is y = 14, so
    // the text spans 2 to 18.
    kit::drawTabular(p, QPointF(0, (height() + metrics.ascent() - metrics.descent()) / 2), text_,
                     metrics);
  }

 private:
  QString text_;
};

}  // namespace viewer_bar

// The texts are looked up from this widget, so the parent given here must already lie inside the
// localization scope; without texts the bar uses English or empty labels.
ViewerTopBar::ViewerTopBar(ViewerTopBarModel model, ViewerTopBarActions actions, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("viewer-top-bar"));
  const auto texts = viewerTexts(this);
  const library::MediaEntry& item = model_.item;

  if (texts && item.takenTime().isValid()) {
    title_ = kit::relativeDateFormatterOf(this, model_.hourFormat, model_.referenceTime)
                 .formatDateTime(item.takenTime());
  }
  fileName_ = item.name();
  const QLocale numbers(l10n::numberLocaleFor(texts ? texts->localeName() : QStringLiteral("en")));
  // Both numbers follow the locale of the texts, and index 2 of 10 counts as 3 of 10.
  const QString current = numbers.toString(model_.index + 1);
  const QString total = numbers.toString(model_.count);
  counter_ = texts ? texts->countOfTotal(current, total) : current + QStringLiteral(" of ") + total;

  auto* row = new QHBoxLayout(this);
  // An inset of 70 makes the left margin 78, and the bottom margin leaves 44 of the bar's 56
  // pixels to the controls.
  row->setContentsMargins(8 + model_.leadingInset, 0, 8, 12);
  row->setSpacing(0);

  row->addWidget(addButton(QStringLiteral("viewer-close"), kit::QfIcons::close,
                           texts ? texts->viewerClose() : QString(), actions_.close));
  row->addSpacing(8);
  // At either end of the list the button stays but gets no action: with 3 items, index 0 has no
  // previous and index 2 no next.
  row->addWidget(addButton(QStringLiteral("viewer-previous"), kit::QfIcons::chevronLeft,
                           texts ? texts->viewerPrevious() : QString(),
                           model_.index >= 1 ? actions_.previous : nullptr));
  row->addWidget(addButton(QStringLiteral("viewer-next"), kit::QfIcons::chevronRight,
                           texts ? texts->viewerNext() : QString(),
                           model_.index < model_.count - 1 ? actions_.next : nullptr));
  row->addSpacing(12);
  titleBlock_ = new viewer_bar::TitleBlock(title_, fileName_, this);
  row->addWidget(titleBlock_, 1);
  row->addWidget(new viewer_bar::Counter(counter_, this));
  row->addSpacing(8);

  if (model_.showFavourite) {
    kit::MgIconButton* favourite = addButton(
        QStringLiteral("viewer-favorite"),
        model_.isFavourite ? kit::QfIcons::heartFilled : kit::QfIcons::heart,
        texts ? (model_.isFavourite ? texts->unfavorite() : texts->markAsFavorite()) : QString(),
        actions_.toggleFavourite);
    favourite->setSelected(model_.isFavourite);
    favourite->setShortcut(kit::PlatformShortcut(Qt::Key_Period));
    row->addWidget(favourite);
  }
  // Exactly one of download and reveal is built, so button() answers null for the other.
  if (item.origin() == library::MediaOrigin::cloud) {
    kit::MgIconButton* download = addButton(
        QStringLiteral("viewer-download"), kit::QfIcons::cloudDownload,
        texts ? texts->download() : QString(), model_.canDownload ? actions_.download : nullptr);
    download->setShortcut(kit::PlatformShortcut(Qt::Key_D, /*shift=*/true));
    row->addWidget(download);
  } else {
    kit::MgIconButton* reveal = addButton(QStringLiteral("viewer-reveal"), kit::QfIcons::folder,
                                          revealInFileManagerLabel(this),
                                          model_.isLocallyAvailable ? actions_.reveal : nullptr);
    reveal->setShortcut(kit::PlatformShortcut(Qt::Key_R, /*shift=*/false, /*alt=*/true));
    row->addWidget(reveal);
  }
  row->addWidget(addButton(QStringLiteral("viewer-more"), kit::QfIcons::verticalEllipses,
                           texts ? texts->viewerMoreActions() : QString(),
                           [this] { openMoreMenu(); }));
}

// The bar owns the button as its parent. The key becomes the object name that button() searches
// by, so each key may be used only once.
kit::MgIconButton* ViewerTopBar::addButton(const QString& key, kit::QfIcons icon,
                                           const QString& label, std::function<void()> action) {
  auto* button = new kit::MgIconButton(icon, label, std::move(action), this);
  button->setObjectName(key);
  return button;
}

// Null when the bar was built without that button, as with the favourite when showFavourite is
// false.
kit::MgIconButton* ViewerTopBar::button(const QString& key) const {
  return findChild<kit::MgIconButton*>(key, Qt::FindDirectChildrenOnly);
}

void ViewerTopBar::openMoreMenu() {
  kit::MgIconButton* more = button(QStringLiteral("viewer-more"));
  // Only a button that has been laid out has a place to open below.
  if (!more || !more->isVisible() || !actions_.moreEntries) return;
  kit::MgContextMenu::show(more, actions_.moreEntries(),
                           more->mapToGlobal(QPoint(0, more->height())));
}

// Callers have to place the returned widget and not the bar, because with a window control the bar
// is handed to a drag area.
QWidget* ViewerTopBar::inTitleRegion(ViewerTopBar* bar, kit::MgWindowControl* control,
                                     QWidget* parent) {
  if (!control) {
    bar->setParent(parent);
    return bar;
  }
  return new kit::MgWindowDragArea(bar, control, nullptr, parent);
}

QSize ViewerTopBar::sizeHint() const {
  return {QWidget::sizeHint().width(), kHeight};
}

void ViewerTopBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor background = kit::QfPalette::of(this).background().toQColor();
  QColor top = background;
  top.setAlphaF(0.85);
  // Keeps the background's colour and changes only the opacity, so the fade doesn't darken through
  // transparent black; half way down it is 0.425.
  QColor bottom = background;
  bottom.setAlphaF(0);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  p.fillRect(rect(), gradient);
}

}  // namespace vellora::views
