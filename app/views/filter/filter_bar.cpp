/*
 * Shows a filter as a row of chips that is torn down and built again each time a different filter
 * is set. Each chip captures at build time a copy of the filter without its own restriction, and a
 * click only reports that copy. The bar itself changes when the owner answers through setFilter,
 * which may happen while the click is still being handled.
 */
#include "app/views/filter/filter_bar.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/chip.h"
#include "app/kit/mg/wrap_layout.h"
#include "app/kit/qf/close_button.h"
#include "app/l10n/app/app_localizations.h"

namespace vellora::views {

FilterBar::FilterBar(std::function<void(const TimelineFilter&)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  auto* row = new kit::MgWrapLayout(kGap, Qt::AlignLeading, this);
  row->setContentsMargins(0, 0, 0, 0);
  // Needs the layout made above, since rebuild reads it without a null check; with the default
  // filter this hides the bar.
  rebuild();
}

void FilterBar::setFilter(const TimelineFilter& filter) {
  if (filter == filter_) return;
  filter_ = filter;
  rebuild();
}

void FilterBar::rebuild() {
  QLayout* row = layout();
  while (QLayoutItem* item = row->takeAt(0)) {
    // The widget is deleted later because this may run inside a chip's own click: onChanged_, then
    // setFilter, then here. The layout item is ours after takeAt and can go at once.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  chips_.clear();
  clear_ = nullptr;
  if (filter_.isDefault()) {
    setVisible(false);
    return;
  }

  const auto texts = l10n::AppLocalizations::of(this);
  const auto chip = [&](QString label, TimelineFilter without) {
    auto* c = new kit::MgChip(
        std::move(label), {},
        [this, without] {
          if (onChanged_) onChanged_(without);
        },
        this);
    row->addWidget(c);
    chips_.append(c);
  };
  const TimelineFilter& f = filter_;
  if (f.kind != TimelineKind::all) {
    chip(f.kind == TimelineKind::images ? texts->photos() : texts->videos(),
         f.copyWith(TimelineKind::all));
  }
  // A nullopt argument keeps its field: with images and favourites set, this chip reports images
  // alone.
  if (f.favoritesOnly) chip(texts->favoritesOnly(), f.copyWith(std::nullopt, false));
  if (f.where != TimelineWhere::all) {
    chip(f.where == TimelineWhere::device ? texts->onThisComputer() : texts->onlyInCloud(),
         f.copyWith(std::nullopt, std::nullopt, TimelineWhere::all));
  }
  if (f.backup != TimelineBackup::all) {
    chip(
        f.backup == TimelineBackup::withCopy ? texts->filterWithCopy() : texts->filterWithoutCopy(),
        f.copyWith(std::nullopt, std::nullopt, std::nullopt, TimelineBackup::all));
  }
  clear_ = new kit::MgButton(
      texts->clearFilters(),
      [this] {
        if (onChanged_) onChanged_(TimelineFilter{});
      },
      kit::MgButtonKind::text, this);
  row->addWidget(clear_);
  setVisible(true);
}

}  // namespace vellora::views
