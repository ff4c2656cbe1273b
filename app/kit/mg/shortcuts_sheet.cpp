/*
 * Shows keyboard shortcuts as a searchable list inside a dialog. A new query goes through setQuery
 * to rebuildResults, which filters groups_ into shown_ and builds a fresh widget tree from the
 * result. Filtering leaves groups_ as it is, so a cleared query brings the full list back. Each
 * row paints itself, and its painting and size hint both rely on chipRect for the key chip.
 * showShortcutsSheet opens the dialog through a builder and waits until it has closed.
 */
#include "app/kit/mg/shortcuts_sheet.h"

#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/search_field.h"
#include "app/kit/mg/shortcut_label.h"
#include "app/kit/mg/sidebar_header.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/tabular_text.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kShortcutsSheetPaddingX = 8;
constexpr double kChipPaddingX = 6;
constexpr double kChipPaddingY = 2;
constexpr double kChipRadius = 4;
constexpr double kLabelGap = 8;
constexpr int kSearchGap = 12;
constexpr int kGroupGap = 8;
constexpr int kNoResultsMargin = 24;

// Used both to measure the chip and to draw its text, so the two agree; the palette's text colour
// is added only when painting.
QfTextStyle keyStyle(const QWidget* context) {
  return QfTypography::style(context, 12);
}

class NoResults : public QWidget {
 public:
  NoResults(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One line of text, rounded up, plus the margin above and below: a line height of 16.4 gives
    // 48 + 17 = 65.
    setFixedHeight(2 * kNoResultsMargin +
                   static_cast<int>(std::ceil(QFontMetricsF(style().toFont()).height())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Takes off the margins the constructor added, which leaves the text the height reserved for
    // its line.
    drawStyledText(painter, QRectF(rect()).adjusted(0, kNoResultsMargin, 0, -kNoResultsMargin),
                   text_, style(), Qt::AlignCenter);
  }

 private:
  // Hides QWidget::style() inside this class: style() here is the text style, not the widget's
  // QStyle.
  QfTextStyle style() const {
    return QfTypography::style(this, 14, QfPalette::of(this).secondaryText());
  }
  QString text_;
};

}  // namespace

std::vector<MgShortcutGroup> filterShortcutGroups(const std::vector<MgShortcutGroup>& groups,
                                                  const QString& query) {
  // Both sides are lowercased before comparing, so " Copy " becomes "copy" and finds "Copy link".
  const QString wanted = query.trimmed().toLower();
  std::vector<MgShortcutGroup> kept;
  for (const MgShortcutGroup& group : groups) {
    MgShortcutGroup left{group.title, {}};
    for (const MgShortcutEntry& entry : group.entries) {
      if (wanted.isEmpty() || entry.label.toLower().contains(wanted)) left.entries.push_back(entry);
    }
    // A group that arrives without entries is dropped here too, even when the query is blank.
    if (!left.entries.empty()) kept.push_back(std::move(left));
  }
  return kept;
}

// entry_ is declared before keyText_ and so is initialised first; keyText_ must read entry_,
// because the parameter has been moved from by then. The key text is worked out once, for the
// parent's platform at this moment.
MgShortcutRow::MgShortcutRow(MgShortcutEntry entry, QWidget* parent)
    : QWidget(parent),
      entry_(std::move(entry)),
      keyText_(shortcutLabel(entry_.shortcut, targetPlatformOf(parent))) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  // One node: the label and the keys together.
  setAccessibleName(entry_.label + QStringLiteral(", ") + keyText_);
}

// Placed from the right edge and centred vertically. In a row 200 wide, a key text 30 wide and 15
// high gives a chip 42 by 19 at x = 200 - 8 - 42 = 150 and y = 4.5.
QRectF MgShortcutRow::chipRect() const {
  const QFontMetricsF metrics(keyStyle(this).toFont());
  const double width = tabularWidth(keyText_, metrics) + 2 * kChipPaddingX;
  const double height = metrics.height() + 2 * kChipPaddingY;
  return QRectF(this->width() - kShortcutsSheetPaddingX - width, (kHeight - height) / 2, width,
                height);
}

QSize MgShortcutRow::sizeHint() const {
  const QFontMetricsF label(QfTypography::body14(this).toFont());
  // Only the chip's width is taken from chipRect. It depends on the text and font alone, so the
  // hint doesn't change with the row's current width.
  const double width = 2 * kShortcutsSheetPaddingX + label.horizontalAdvance(entry_.label) +
                       kLabelGap + chipRect().width();
  return QSize(static_cast<int>(std::ceil(width)), kHeight);
}

void MgShortcutRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  const QRectF chip = chipRect();
  // The label ends 8 px before the chip: with the chip at 150 it gets 150 - 8 - 8 = 134. In a row
  // too narrow for both, the width stops at 0 instead of going negative.
  drawStyledText(painter,
                 QRectF(kShortcutsSheetPaddingX, 0,
                        std::max(0.0, chip.left() - kLabelGap - kShortcutsSheetPaddingX), kHeight),
                 entry_.label, QfTypography::body14(this).withEllipsis());
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.secondaryButtonFill().toQColor());
  painter.drawRoundedRect(chip, kChipRadius, kChipRadius);
  // Takes off the same padding chipRect added, so the text gets exactly the box it was measured
  // for.
  drawTabularLine(painter,
                  chip.adjusted(kChipPaddingX, kChipPaddingY, -kChipPaddingX, -kChipPaddingY),
                  keyText_, keyStyle(this).withColor(palette.text()), Qt::AlignCenter);
}

MgShortcutsSheet::MgShortcutsSheet(std::vector<MgShortcutGroup> groups, QWidget* parent)
    : QWidget(parent), groups_(std::move(groups)), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  search_ = new MgSearchField(
      l10n::marrowgateLocalizationsOrEnglish(this)->searchShortcuts(),
      [this](const QString& text) { setQuery(text); }, true, this);
  // The field and the gap go into the column before the first rebuildResults, which appends its
  // widget at the end; every later result therefore also lands below them.
  column_->addWidget(search_);
  column_->addSpacing(kSearchGap);
  rebuildResults();
}

void MgShortcutsSheet::setQuery(const QString& query) {
  // Spares the rows a rebuild when the text is unchanged. The comparison is exact, so "copy" and
  // "copy " count as different here although the filter treats them alike.
  if (query == query_) return;
  query_ = query;
  rebuildResults();
}

void MgShortcutsSheet::rebuildResults() {
  shown_ = filterShortcutGroups(groups_, query_);
  // Deleting the old container deletes its rows and also takes it out of column_. On the first
  // call results_ is null and the delete does nothing. The search field is outside this container,
  // so it survives with its text.
  delete results_;
  results_ = new QWidget(this);
  auto* rows = new QVBoxLayout(results_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  if (shown_.empty()) {
    rows->addWidget(
        new NoResults(l10n::marrowgateLocalizationsOrEnglish(this)->noShortcutsFound(), results_));
  }
  for (const MgShortcutGroup& group : shown_) {
    // With no toggle handler the header takes its static form.
    rows->addWidget(new MgSidebarHeader(group.title, false, {}, nullptr, results_));
    for (const MgShortcutEntry& entry : group.entries) {
      rows->addWidget(new MgShortcutRow(entry, results_));
    }
    rows->addSpacing(kGroupGap);
  }
  column_->addWidget(results_);
}

MgDialog* buildShortcutsSheetDialog(MgDialogRoute& route, std::vector<MgShortcutGroup> groups) {
  MgDialog::Config config;
  config.title = l10n::marrowgateLocalizationsOrEnglish(&route)->keyboardShortcutsTitle();
  config.content = new MgShortcutsSheet(std::move(groups));
  config.size = MgDialogSize::medium;
  return new MgDialog(std::move(config), route);
}

QCoro::Task<> showShortcutsSheet(QWidget* context, std::vector<MgShortcutGroup> groups) {
  // The builder and the task are named: GCC 12 destroys temporaries of a co_await expression
  // twice.
  std::function<QWidget*(MgDialogRoute&)> builder =
      [groups = std::move(groups)](MgDialogRoute& route) -> QWidget* {
    // The captured groups are const inside the lambda, so they are copied here and the builder
    // still holds them if it runs again.
    return buildShortcutsSheetDialog(route, groups);
  };
  QCoro::Task<std::optional<bool>> shown = showMgDialog<bool>(
      context, std::move(builder), QfPalette::of(context).modalBarrierColor(), true);
  // The optional bool the dialog yields is not used; only its closing matters.
  co_await shown;
}

}  // namespace vellora::kit
