#include "app/core/worker.h"

namespace vellora::core {

SerialWorker::SerialWorker(const QString& name) : thread_(new QThread()), receiver_(new QObject()) {
  thread_->setObjectName(name);
  receiver_->moveToThread(thread_);
  thread_->start();
}

SerialWorker::~SerialWorker() {
  // Queued jobs run before the quit request, which is queued behind them.
  QMetaObject::invokeMethod(receiver_, [t = thread_] { t->quit(); }, Qt::QueuedConnection);
  thread_->wait();
  delete receiver_;
  delete thread_;
}

void SerialWorker::post(std::function<void()> work) {
  QMetaObject::invokeMethod(receiver_, std::move(work), Qt::QueuedConnection);
}

bool SerialWorker::isRunning() const { return thread_->isRunning(); }

}  // namespace vellora::core
