/*
 * Shows a StatusBarContent as a row of kit items with a progress line. Each new content passes
 * through buildStatusBar, and the result is compared with the one on screen: equal items only move
 * the progress, different ones replace the whole bar. Nothing is built until a localization scope
 * is above the widget; content set earlier is kept and shown once the widget is moved under one.
 */
#include "app/views/inspector/library_status_bar.h"

#include "app/backup/status/status_bar_build.h"
#include "app/kit/mg/status_bar.h"
#include "app/kit/mg/status_item.h"
#include "app/kit/qf/icons.h"
#include "app/l10n/messages/localization_scope.h"

#include <QEvent>
#include <QVBoxLayout>

namespace vellora::views {

namespace {

kit::QfIcons statusBarIconOf(backup::StatusBarIcon icon) {
  switch (icon) {
    case backup::StatusBarIcon::loading:
      return kit::QfIcons::loading;
    case backup::StatusBarIcon::warning:
      return kit::QfIcons::warning;
    case backup::StatusBarIcon::cloudUpload:
      return kit::QfIcons::cloudStorageUpload;
    case backup::StatusBarIcon::cloudDownload:
      return kit::QfIcons::cloudDownload;
  }
  // Reached only by a value outside the cases above.
  return kit::QfIcons::loading;
}

kit::MgStatusItem* makeStatusBarItem(const backup::StatusBarItem& item, bool live) {
  auto* widget = new kit::MgStatusItem(item.text);
  widget->setLive(live);
  if (item.icon) widget->setIcon(statusBarIconOf(*item.icon));
  if (item.onTap) widget->setOnTap(item.onTap);
  if (item.tooltip) widget->setTooltip(*item.tooltip);
  // A counting item is read out in steps of ten percent, not at every item sent.
  if (item.coarseText) widget->setAccessibilityLabel(*item.coarseText);
  return widget;
}

}  // namespace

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

// The texts depend on the language and on the scope above, so either change discards the bar. It
// is removed here, not left to build(), because build() returns early where there is no scope and
// would leave the old texts showing.
void LibraryStatusBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::LanguageChange) {
    if (bar_) {
      layout()->removeWidget(bar_);
      bar_->deleteLater();
      bar_ = nullptr;
    }
    built_.reset();
    build();
  }
}

void LibraryStatusBar::build() {
  // Built once the bar sits under a localization scope (a parent change builds it again).
  if (!l10n::LocalizationScope::nearest(this)) return;
  const StatusBarContent& c = content_;
  backup::StatusBarInputs inputs;
  inputs.backupStatus = c.backupStatus;
  inputs.speed = c.statusTicker;
  inputs.now = c.now;
  inputs.openBackupSettings = c.openBackupSettings;
  inputs.downloads = c.cloudProgress;
  inputs.selectedCount = c.selectedCount;
  inputs.selectionBytes = c.selectionBytes;
  inputs.viewCount = c.itemCount;
  inputs.activity = c.indexProgress;
  backup::StatusBarContent next =
      backup::buildStatusBar(backup::BackupTextContext::of(this, c.timeFormat), inputs);

  // The bar is made again only when an item changes, so that the kit's items keep their state.
  if (bar_ && built_ && built_->leftItems == next.leftItems &&
      built_->rightItems == next.rightItems && built_->progressLabel == next.progressLabel) {
    bar_->setProgress(next.progressFraction);
    built_ = std::move(next);
    return;
  }
  leading_.clear();
  trailing_.clear();
  QList<QWidget*> leadingItems;
  for (const backup::StatusBarItem& item : next.leftItems) {
    // The texts are recorded in the same loop that makes the widgets, so leadingTexts() and
    // trailingTexts() match the bar shown.
    leading_ << item.text;
    leadingItems << makeStatusBarItem(item, false);
  }
  QList<QWidget*> trailingItems;
  for (const backup::StatusBarItem& item : next.rightItems) {
    trailing_ << item.text;
    // Only the trailing items, which report activity, are live; the selection and view counts are
    // not.
    trailingItems << makeStatusBarItem(item, true);
  }
  auto* bar = new kit::MgStatusBar(leadingItems, trailingItems, next.progressLabel, this);
  bar->setProgress(next.progressFraction);
  if (bar_) {
    layout()->removeWidget(bar_);
    // Deletion waits for the event loop, because a tap on one of the old bar's items may be what
    // led here and its handler must still return into a living widget.
    bar_->deleteLater();
  }
  layout()->addWidget(bar);
  bar_ = bar;
  built_ = std::move(next);
}

}  // namespace vellora::views
