#pragma once

#include <QLayout>
#include <QList>

namespace vellora::kit {

// Lays its items out in rows at their size hints, moving to a new row when the next item does
// not fit, with the same spacing between items and between rows; each row is aligned to the
// start, the centre or the end (Qt::AlignLeading, AlignHCenter, AlignTrailing, mirrored in
// right-to-left layouts). Its height follows the width it is given.
class MgWrapLayout : public QLayout {
 public:
  MgWrapLayout(int spacing, Qt::Alignment rowAlignment, QWidget* parent = nullptr);
  ~MgWrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  // One row of every item.
  QSize sizeHint() const override;
  // The widest item.
  QSize minimumSize() const override;

 private:
  // Places the items in `rect` (only when `apply`) and answers the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int gap_;
  Qt::Alignment rowAlignment_;
};

}  // namespace vellora::kit
