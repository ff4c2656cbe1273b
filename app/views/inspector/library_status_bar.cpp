#include "app/views/inspector/library_status_bar.h"

#include "app/kit/mg/status_bar.h"
#include "app/kit/mg/status_item.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/l10n/number_format.h"
#include "app/views/grid/count_message.h"

#include <QEvent>
#include <QVBoxLayout>

namespace vellora::views {

LibraryStatusBar::LibraryStatusBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("library-status-bar"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  build();
}

void LibraryStatusBar::setContent(StatusBarContent content) {
  content_ = std::move(content);
  build();
}

void LibraryStatusBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::LanguageChange) {
    if (bar_) {
      layout()->removeWidget(bar_);
      bar_->deleteLater();
      bar_ = nullptr;
    }
    build();
  }
}

void LibraryStatusBar::build() {
  // Built once the bar sits under a localization scope (a parent change builds it again).
  if (!l10n::LocalizationScope::nearest(this)) return;
  const auto texts = l10n::AppLocalizations::of(this);
  const StatusBarContent& c = content_;
  QStringList leading;
  const QString localeName = texts->localeName();
  if (c.selectedCount > 0) {
    const int count = static_cast<int>(c.selectedCount);
    leading << (c.selectionBytes ? texts->selectedCountWithSize(
                                       count, l10n::formatByteSizeAt(*c.selectionBytes, this))
                                 : texts->selectedCount(count));
  }
  // The view's count with the locale's digit grouping ("1,204 items").
  if (c.itemCount) {
    leading << texts->itemCount(*c.itemCount, l10n::formatCount(*c.itemCount, localeName));
  }

  QStringList trailing;
  std::optional<double> progress;
  QString progressLabel;
  const library::ScanProgress& scan = c.indexProgress;
  if (scan.rootName) {
    trailing << texts->readingFolderProgress(*scan.rootName, scan.filesFound);
  } else if (scan.thumbsRunning && scan.thumbsTotal >= 1 && scan.thumbsDone < scan.thumbsTotal) {
    trailing << texts->preparingThumbnailsProgress(l10n::formatCount(scan.thumbsDone, localeName),
                                                   l10n::formatCount(scan.thumbsTotal, localeName));
    progress = double(scan.thumbsDone) / scan.thumbsTotal;
    progressLabel = texts->thumbnailsLabel();
  }

  // The bar is made again only when a text changes, so that the kit's items keep their state.
  if (bar_ && leading == leading_ && trailing == trailing_) {
    bar_->setProgress(progress);
    return;
  }
  leading_ = leading;
  trailing_ = trailing;
  QList<QWidget*> leadingItems;
  for (const QString& text : leading) leadingItems << new kit::MgStatusItem(text);
  QList<QWidget*> trailingItems;
  for (const QString& text : trailing) {
    auto* item = new kit::MgStatusItem(text);
    item->setLive(true);
    trailingItems << item;
  }
  auto* bar = new kit::MgStatusBar(leadingItems, trailingItems, progressLabel, this);
  bar->setProgress(progress);
  if (bar_) {
    layout()->removeWidget(bar_);
    bar_->deleteLater();
  }
  layout()->addWidget(bar);
  bar_ = bar;
}

}  // namespace vellora::views
