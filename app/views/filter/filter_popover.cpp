/*
 * Builds the filter's controls and keeps them in step with one current filter. Each control's
 * callback copies that filter with a single field changed and passes it to change, which stores
 * it, updates all the controls and then tells the owner. The radio rows carry their enum values as
 * integers, so one template serves the three groups. openFilterPopover wraps the widget in a route
 * that builds it on demand.
 */
#include "app/views/filter/filter_popover.h"

#include "app/kit/mg/popover_route.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/radio.h"
#include "app/kit/qf/switch.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vellora::views {
namespace {

// One line of text painted in a style: the group headings and the switch's label.
class FilterText : public QWidget {
 public:
  FilterText(QString text, bool heading, QWidget* parent)
      : QWidget(parent), text_(std::move(text)), heading_(heading) {
    setAccessibleName(text_);
    // Measured once, at construction, and rounded up so that a fractional font height does not cut
    // the text.
    setFixedHeight(int(std::ceil(QFontMetricsF(style().toFont()).height())));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawStyledText(painter, QRectF(rect()), text_, style().withEllipsis());
  }

 private:
  // Worked out again at each call, so painting follows the palette in force at that moment.
  kit::QfTextStyle style() const {
    return heading_
               ? kit::QfTypography::style(this, 12, kit::QfPalette::of(this).secondaryText(), 600)
               : kit::QfTypography::body14(this);
  }

  QString text_;
  bool heading_;
};

// Makes one radio row per member, in list order, and adds it to the column. A row is checked by
// comparing its own integer with the group's, and the picked integer is cast back to the enum
// before `choose` runs. Each row holds its own copy of `choose`, as the argument is gone once this
// returns.
template <typename E>
QList<kit::QfRadio*> radioRows(QVBoxLayout* column, QWidget* parent, E chosen,
                               const QList<std::pair<E, QString>>& members,
                               std::function<void(E)> choose) {
  QList<kit::QfRadio*> rows;
  for (const auto& [value, label] : members) {
    auto* row = new kit::QfRadio(
        QVariant(int(value)), QVariant(int(chosen)),
        [choose](QVariant picked) { choose(E(picked.toInt())); }, label, parent);
    column->addWidget(row);
    rows.append(row);
  }
  return rows;
}

// Gives every row of a group the same group value, so the old choice clears as the new one shows.
// An empty list, as for groups that were not built, is fine.
void showChosen(const QList<kit::QfRadio*>& rows, int chosen) {
  for (kit::QfRadio* row : rows) row->setGroupValue(QVariant(chosen));
}

}  // namespace

FilterPopover::FilterPopover(TimelineFilter initial, bool showPlaceAndBackup,
                             std::function<void(const TimelineFilter&)> onChanged, QWidget* parent)
    : QWidget(parent), current_(initial), onChanged_(std::move(onChanged)) {
  const auto texts = l10n::AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(0);

  column->addWidget(new FilterText(texts->mediaTypeLabel(), true, this));
  column->addSpacing(4);
  kindRows_ =
      radioRows<TimelineKind>(column, this, current_.kind,
                              {{TimelineKind::all, texts->allLabel()},
                               {TimelineKind::images, texts->photos()},
                               {TimelineKind::videos, texts->videos()}},
                              [this](TimelineKind kind) { change(current_.copyWith(kind)); });

  column->addSpacing(8);
  auto* switchRow = new QWidget(this);
  auto* switchLine = new QHBoxLayout(switchRow);
  switchLine->setContentsMargins(0, 0, 0, 0);
  switchLine->setSpacing(8);
  // The stretch of 1 lets the label take the free width and pushes the switch to the end of the
  // line.
  switchLine->addWidget(new FilterText(texts->favoritesOnly(), false, switchRow), 1);
  favorites_ = new kit::QfSwitch(
      current_.favoritesOnly, [this](bool on) { change(current_.copyWith(std::nullopt, on)); },
      texts->favoritesOnly(), switchRow);
  switchLine->addWidget(favorites_, 0, Qt::AlignVCenter);
  column->addWidget(switchRow);

  // When these groups are left out, their fields still travel in current_: an initial filter
  // limited to the device stays so after a change of kind, though no row shows it.
  if (showPlaceAndBackup) {
    column->addSpacing(12);
    column->addWidget(new FilterText(texts->inspectorWhere(), true, this));
    column->addSpacing(4);
    whereRows_ =
        radioRows<TimelineWhere>(column, this, current_.where,
                                 {{TimelineWhere::all, texts->allLabel()},
                                  {TimelineWhere::device, texts->onThisComputer()},
                                  {TimelineWhere::cloud, texts->onlyInCloud()}},
                                 [this](TimelineWhere where) {
                                   change(current_.copyWith(std::nullopt, std::nullopt, where));
                                 });
    column->addSpacing(12);
    column->addWidget(new FilterText(texts->backupTitle(), true, this));
    column->addSpacing(4);
    backupRows_ = radioRows<TimelineBackup>(
        column, this, current_.backup,
        {{TimelineBackup::all, texts->allLabel()},
         {TimelineBackup::withCopy, texts->filterWithCopy()},
         {TimelineBackup::withoutCopy, texts->filterWithoutCopy()}},
        [this](TimelineBackup backup) {
          change(current_.copyWith(std::nullopt, std::nullopt, std::nullopt, backup));
        });
  }
  setFixedWidth(kWidth);
}

// The filter is stored and shown before the owner hears of it, so current() already gives the new
// value inside the callback. The callback comes last, and no member is read after it returns.
void FilterPopover::change(TimelineFilter next) {
  current_ = next;
  show(current_);
  if (onChanged_) onChanged_(current_);
}

// Only updates the controls. The name hides QWidget::show inside this class, so making the popover
// visible has to go through the base class. The switch exists in every popover, while the place
// and backup lists may be empty.
void FilterPopover::show(const TimelineFilter& filter) {
  showChosen(kindRows_, int(filter.kind));
  favorites_->setValue(filter.favoritesOnly);
  showChosen(whereRows_, int(filter.where));
  showChosen(backupRows_, int(filter.backup));
}

QCoro::Task<std::optional<QVariant>> openFilterPopover(
    QWidget* opener, std::optional<QRectF> anchor, TimelineFilter initial, bool showPlaceAndBackup,
    std::function<void(const TimelineFilter&)> onChanged) {
  kit::MgPopoverRoute::Options options;
  options.anchor = anchor;
  options.requestedWidth = FilterPopover::kWidth;
  options.label = l10n::AppLocalizations::of(opener)->filter();
  // Runs when the route wants its content, so it owns copies of all it needs. The callback is
  // copied into the popover, not moved, which leaves this function usable for another call.
  options.content = [initial, showPlaceAndBackup,
                     onChanged = std::move(onChanged)](QWidget* context) -> QWidget* {
    return new FilterPopover(initial, showPlaceAndBackup, onChanged, context);
  };
  return kit::MgPopoverRoute::open(opener, std::move(options));
}

}  // namespace vellora::views
