/*
 * Composes the status bar's content afresh on each refresh() from the window state, the backup
 * service and the library's scan progress, then hands it over whole. The subscriptions and the
 * selection measurer lead to that same method, so there are no partial updates to keep in step.
 */
#include "app/shell/window/window_status_bar_part.h"

#include "app/library/library_service.h"
#include "app/shell/window/library_window.h"
#include "app/shell/window/window_actions.h"

namespace vellora::shell {

WindowStatusBarPart::WindowStatusBarPart(LibraryWindow& window, WindowInspectorSources sources)
    : window_(window), bar_(new views::LibraryStatusBar) {
  bar_->setObjectName(QStringLiteral("window-status-bar"));
  const LibraryWindowServices& services = window.state().services();
  if (sources.library) {
    QPointer<views::LibraryStatusBar> bar = bar_;
    // The measurer gets refresh() as its callback. The visibility test captures its own QPointer,
    // so it answers false once the bar is deleted.
    selectionSize_ = std::make_unique<views::StatusBarSelectionSize>(
        services.timers, *sources.library, sources.cloudRecords, [this] { refresh(); },
        [bar] { return bar && bar->isVisible(); });
  }
  // The scan's and the thumbnails' progress change without a build of the window.
  scanSubscription_ = services.library.scanProgress().changes().listen(
      [this](const library::ScanProgress&) { refresh(); });
  // So does the upload speed, every 2 s while files are being sent.
  speedSubscription_ =
      services.backup.speedChanges().listen([this](const std::optional<qint64>&) { refresh(); });
}

WindowStatusBarPart::~WindowStatusBarPart() {
  // The subscriptions and the measurer hold callbacks that capture this, so they are ended before
  // the bar is deleted.
  scanSubscription_.cancel();
  speedSubscription_.cancel();
  selectionSize_.reset();
  delete bar_.data();
}

QWidget* WindowStatusBarPart::widget() {
  return bar_;
}

void WindowStatusBarPart::refresh() {
  if (!bar_) return;
  LibraryWindowState* state = &window_.state();
  const LibraryWindowServices& services = state->services();
  const QSet<QString>& selected = state->selection().selected();
  // The selection goes to the measurer before bytes() is read below, so the size asked for belongs
  // to the current selection.
  if (selectionSize_) selectionSize_->update(selected);

  views::StatusBarContent content;
  content.backupStatus = state->backupStatus();
  content.statusTicker = services.backup.speed();
  content.timeFormat = services.backup.timeFormat();
  content.now = services.timers.clock().now();
  // The callback can run after refresh() has returned, so it holds the state's address by value.
  content.openBackupSettings = [state] { openSettings(*state, WindowSettingsSection::backup); };
  // No transfer progress is followed yet: the cloud's figures stay at 0.
  content.itemCount = window_.statusItemCount();
  content.selectedCount = selected.size();
  content.selectionBytes = selectionSize_ ? selectionSize_->bytes() : std::nullopt;
  content.indexProgress = services.library.scanProgress().value();
  bar_->setContent(std::move(content));
}

}  // namespace vellora::shell
