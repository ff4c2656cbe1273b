#pragma once

#include <QDateTime>
#include <QElapsedTimer>

namespace vellora::core {

// The time source handed to services, so tests can set the time. now() is local wall time;
// monotonicMs() only ever grows and is what elapsed-time decisions must use.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  virtual qint64 monotonicMs() const = 0;
};

class RealClock final : public Clock {
 public:
  RealClock() { timer_.start(); }
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  qint64 monotonicMs() const override { return timer_.elapsed(); }

  // A process-wide instance for services built without an explicit clock.
  static RealClock& instance();

 private:
  QElapsedTimer timer_;
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000))
      : now_(std::move(start)) {}
  QDateTime now() const override { return now_; }
  qint64 monotonicMs() const override { return monotonic_; }
  void advanceMs(qint64 ms) {
    now_ = now_.addMSecs(ms);
    monotonic_ += ms;
  }
  // Moves wall time only (a clock change); monotonic time is unaffected.
  void setNow(QDateTime now) { now_ = std::move(now); }

 private:
  QDateTime now_;
  qint64 monotonic_ = 0;
};

}  // namespace vellora::core
