/*
 * Paints an empty root surface and uses its first paint as the signal to start the services. The
 * start runs as a coroutine: video backend, then the library controller, then the index, and
 * servicesStarted turns true only after all of them. Since the widget may be destroyed during a
 * wait, each resumption checks a guarded pointer before touching a member.
 */
#include "app/shell/bare_root.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/library/library_index.h"
#include "app/library/library_service.h"
#include "app/library/thumbnail_queue.h"
#include "app/shell/service_keys.h"
#include "app/shell/start_trace.h"
#include "app/shell/video_backend.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace vellora::shell {

BareRoot::BareRoot(core::Container& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("appRoot"));
  setAutoFillBackground(true);
}

void BareRoot::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (painted_) return;
  // Set before the start is queued, so that further paints, for example after a resize, cannot
  // start the services a second time.
  painted_ = true;
  startTrace(QStringLiteral("first frame"));
  // After the frame is on screen, not inside its paint.
  QTimer::singleShot(0, this, [this] { initServices(); });
}

QCoro::Task<> BareRoot::initServices() {
  // Becomes null when the widget is destroyed; the coroutine itself goes on, so this has to be
  // tested after each wait and before members are used.
  QPointer<BareRoot> self(this);
  initVideoBackend();
  try {
    auto controller = container_.get(keys::LibraryController);
    auto index = container_.get(keys::LibraryIndex);
    auto starting = controller->start();
    co_await std::move(starting);
    if (!self) co_return;
    startTrace(QStringLiteral("library started"));
    auto loading = index->ready();
    co_await std::move(loading);
    if (!self) co_return;
    started_ = true;
    startTrace(QStringLiteral("index ready %1 items").arg(index->state().items().size()));
  } catch (const std::exception& error) {
    // Reached when the controller or the index fails. The started flag stays false, and the return
    // also skips closing on idle. No member is used here, as the widget may be gone.
    core::logLine(u"main",
                  QStringLiteral("a biblioteca não começou: ") + core::errorTypeName(error));
    co_return;
  }
  if (qEnvironmentVariableIntValue("VELLORA_APP_CLOSE_WHEN_IDLE") == 1) {
    auto closing = closeWhenIdle();
    co_await std::move(closing);
  }
}

QCoro::Task<> BareRoot::closeWhenIdle() {
  QPointer<BareRoot> self(this);
  auto service = container_.get(keys::LibraryService);
  auto index = container_.get(keys::LibraryIndex);
  auto thumbnails = container_.get(keys::ThumbnailQueue);
  // Idle across several looks in a row, so work that one step queues for the next counts.
  int quietLooks = 0;
  while (quietLooks < 5) {
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(100);
    co_await tick;
    if (!self) co_return;
    const bool quiet = service->pendingActions() == 0 && !index->updatesPending() &&
                       !index->refreshRunning() && thumbnails->idle() &&
                       !service->scanProgress().value().rootName.has_value();
    // One busy look sets the count back to zero: quiet, quiet, busy and then five quiet looks
    // close the window at the eighth look. With 100 ms between looks, closing takes at least about
    // half a second of quiet.
    quietLooks = quiet ? quietLooks + 1 : 0;
  }
  startTrace(QStringLiteral("library idle %1 items").arg(index->state().items().size()));
  if (QWidget* top = window()) top->close();
}

}  // namespace vellora::shell
