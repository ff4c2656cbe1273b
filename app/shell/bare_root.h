#pragma once

#include "app/core/container.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace vellora::shell {

// The app's root view until the full root with its window, preparation and splash arrives:
// an empty surface that, after its first frame, starts loading libmpv, the library service
// (its watchers, timers and first rescan) and the first load of the library index, so that a
// library already in the database is indexed again on every start.
//
// Holds the container, which must outlive it. UI thread only.
class BareRoot : public QWidget {
 public:
  BareRoot(core::Container& container, QWidget* parent = nullptr);

  bool servicesStarted() const { return started_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> initServices();
  // With VELLORA_APP_CLOSE_WHEN_IDLE=1 (tests and benchmarks): closes the window once the
  // library has nothing left to scan, index or make thumbnails of.
  QCoro::Task<> closeWhenIdle();

  core::Container& container_;
  bool painted_ = false;
  bool started_ = false;
};

}  // namespace vellora::shell
