#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace vellora::kit {

// A count in a pill: 24 high, at least 24 wide, 6 pixels of padding left and right, filled with
// the text colour at alpha 0.06, corner radius 6; the text centred in body 12, secondary text
// colour, with figures of equal width, scaled down when it does not fit. Announced by its label,
// or by its text when it has none. UI thread only.
class QfCountBadge : public QWidget {
  Q_OBJECT

 public:
  QfCountBadge(qint64 count, qint64 maximum, QString label = QString(), QWidget* parent = nullptr);

  // The count, or the maximum followed by "+" when the count exceeds it.
  static QString textFor(qint64 count, qint64 maximum);

  QString text() const { return textFor(count_, maximum_); }
  void setCount(qint64 count);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateAccessibleName();

  qint64 count_;
  qint64 maximum_;
  QString label_;
};

}  // namespace vellora::kit
