#pragma once

#include <QPointer>
#include <QWidget>

#include <utility>

class QAbstractScrollArea;
class QKeyEvent;

namespace vellora::kit {

// The part of the kit's tree view that does not depend on the node type: one segment of the
// caller's scroll content, as high as its rows together, that knows which rows of it are in
// sight and can jump its scroll view to show a row. Rows are widgets only while in sight (see
// MgTreeView), so the segment watches everything that moves it under the viewport: the scroll
// position, its ancestors' moves and resizes, and its own size. UI thread only.
class MgTreeViewSegment : public QWidget {
  Q_OBJECT

 public:
  int rowHeight() const { return rowHeight_; }
  int rowCount() const { return rowCount_; }

  // The first and last row that the viewport shows (first > last when none).
  std::pair<int, int> visibleRange() const;
  // The scroll view whose content holds the segment, if any.
  QAbstractScrollArea* scrollView() const;
  // Jumps the scroll view, without animation, so that row `index` shows: a row above the
  // viewport comes to its top, a row below to its bottom, a row in sight does not move.
  // Nothing happens without a laid-out scroll view or for a negative index.
  void scrollRowIntoView(int index);

  // Row input, from the rows.
  virtual void rowActivated(int index) = 0;
  virtual void rowContextMenu(int index, QPoint globalPosition) = 0;
  virtual void rowToggled(int index) = 0;
  virtual bool rowKey(int index, QKeyEvent* event) = 0;
  virtual void rowFocusIn(int index) = 0;
  virtual void rowFocusOut(int index) = 0;

  QSize sizeHint() const override;

 protected:
  MgTreeViewSegment(int rowHeight, QString label, QWidget* parent);

  void setRowCount(int count);
  // Makes row widgets for the rows in sight, reusing those that went out of it.
  virtual void placeRows() {}
  // Called first by the destructor of a subclass: no more calls to placeRows.
  void stopWatching();

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void watchAncestors();

  int rowHeight_;
  int rowCount_ = 0;
  bool stopped_ = false;
  QList<QPointer<QWidget>> watched_;
};

}  // namespace vellora::kit
