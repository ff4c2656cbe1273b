/*
 * Shows the timeline's filter popover and filter bar with several preset filters on one page. The
 * popovers are placed straight in the layout as surfaces, without being opened from a button, and
 * each bar receives its filter after construction. Popovers and bars are not connected, so a
 * choice in one sample leaves the others as they are. The localization scope has to be attached to
 * the page before the views are created under it.
 */
#include "app/kit/mg/popover_route.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/views/filter/filter_bar.h"
#include "app/views/filter/filter_popover.h"
#include "tools/gallery/gallery_pages.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vellora::gallery {

using namespace vellora::kit;
using views::TimelineBackup;
using views::TimelineFilter;
using views::TimelineKind;
using views::TimelineWhere;

namespace {

class Caption : public QWidget {
 public:
  // A widget that only paints has no size hint, so without the fixed height a layout could squeeze
  // the caption to nothing.
  explicit Caption(QString text) : text_(std::move(text)) { setFixedHeight(22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    drawStyledText(p, rect(), text_, QfTypography::secondary12(this));
  }

 private:
  QString text_;
};

// A popover's content on the popover surface, as the window opens it; choices apply live. The
// surface sits straight in the row, so its shadow follows the surface and not a taller holder.
QWidget* popover(QWidget* parent, TimelineFilter initial, bool showPlaceAndBackup) {
  // The page is given as parent, so the content can reach the page's localization scope while it
  // is being constructed.
  auto* content = new views::FilterPopover(initial, showPlaceAndBackup, {}, parent);
  return buildMgPopoverSurface(content);
}

}  // namespace

QWidget* buildViewsFiltersPage() {
  auto* page = new QWidget;
  new l10n::LocalizationScope(page, l10n::appLocalizationDelegates(), l10n::appSupportedLocales(),
                              l10n::LocaleId{QStringLiteral("en"), {}, {}});
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(8);

  column->addWidget(new Caption(QStringLiteral(
      "Filter popover: with an account (videos and favourites chosen), and without one")));
  auto* popovers = new QHBoxLayout;
  popovers->setSpacing(24);
  // Top alignment lets each popover keep its own height; otherwise the shorter one, without the
  // place and backup choices, would be stretched to match its neighbour.
  popovers->addWidget(popover(page,
                              TimelineFilter{TimelineKind::videos, true, TimelineWhere::all,
                                             TimelineBackup::withCopy},
                              true),
                      0, Qt::AlignTop);
  popovers->addWidget(popover(page, TimelineFilter{}, false), 0, Qt::AlignTop);
  popovers->addStretch(1);
  // The row has no parent until now. Adding it to the page's column also makes the page the parent
  // of the surfaces inside.
  column->addLayout(popovers);

  column->addSpacing(16);
  column->addWidget(
      new Caption(QStringLiteral("Filter bar: videos and favourites; every restriction")));
  // The first filter starts from the default and changes just the kind and the favourites flag;
  // the second sets all four parts, so its bar has the most to show.
  const TimelineFilter bars[] = {
      TimelineFilter{}.copyWith(TimelineKind::videos, true),
      TimelineFilter{TimelineKind::images, true, TimelineWhere::cloud, TimelineBackup::withoutCopy},
  };
  for (const TimelineFilter& f : bars) {
    // Each bar follows its own changes, as the window makes it follow the section's filter.
    auto* bar = new views::FilterBar({}, page);
    bar->setFilter(f);
    column->addWidget(bar);
  }
  column->addWidget(new Caption(QStringLiteral("Filter bar with the default filter: no space")));
  // No filter is set on this bar, so it stays as constructed. It sits right under its caption,
  // where any space it took up would be visible.
  auto* none = new views::FilterBar({}, page);
  column->addWidget(none);
  column->addStretch(1);
  page->setMinimumWidth(640);
  return page;
}

}  // namespace vellora::gallery
