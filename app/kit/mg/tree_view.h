#pragma once

#include "app/kit/mg/tree_row_widget.h"
#include "app/kit/mg/tree_view_segment.h"

#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vellora::kit {

// One visible row of a tree, built anew at every rebuild.
template <typename Node>
struct MgTreeRow {
  Node node;
  int depth = 0;             // 0 for a root
  bool hasChildren = false;  // its children list is not empty
  bool expanded = false;     // has children and the caller's test says so
  bool selected = false;     // the node is the selected node
  bool focused = false;      // the node is the tree's focused node
  std::optional<Node> parent;

  friend bool operator==(const MgTreeRow&, const MgTreeRow&) = default;
};

// The kit's keyboard-navigable tree, generic over the node type (compared with == and hashed
// with qHash). It owns no tree data and no expansion or selection: the caller gives the roots,
// the children of a node, whether a node is expanded and the selected node, and answers the
// callbacks by changing its own state and calling rebuild() (or setSelected/setRoots).
//
// The rows are the pre-order of every node whose ancestors are all expanded, each row
// `rowHeight` high. The tree is one segment of the caller's scroll content: only the rows in
// sight exist as widgets, reused as the list scrolls, plus the row of the tab stop so that Tab
// can always enter the tree. Tab stop: the focused node, else the selected node when it has a
// row, else the first row; Tab enters and leaves the tree in one step.
//
// Keys (on a row): Down, Up, Home, End move; Right expands a collapsed row or moves to the first
// child of an expanded one; Left collapses an expanded row or moves to the parent; arrows, Home
// and End pass on with Control, Alt or Meta held; Enter and keypad Enter (not their repeats)
// select, the focus staying where it is; the Menu key and Shift+F10 open the row's menu 24 px
// right of its left edge at half its height. Moving to a row focuses it and scrolls it into
// view. A click or a middle-button release activates a row: focus and on select.
// A row whose node leaves the rows is disposed after the current event (a key handler may be
// running on it); the focused node is dropped with it. UI thread only.
template <typename Node>
class MgTreeView final : public MgTreeViewSegment {
 public:
  struct Config {
    std::vector<Node> roots;
    std::function<std::vector<Node>(const Node&)> childrenOf;
    std::function<bool(const Node&)> isExpanded;
    std::function<void(const Node&, bool expanded)> onExpandedChanged;
    // The content of a row (after the chevron). `recycled` is the content the row showed
    // before, perhaps for another node: update and return it, or return a new widget.
    std::function<QWidget*(const MgTreeRow<Node>& row, QWidget* recycled)> rowBuilder;
    std::optional<Node> selected;
    std::function<void(const Node&)> onSelect;
    std::function<void(const Node&, QPoint globalPosition)> onContextMenu;
    int rowHeight = 28;
    QString label;
  };

  explicit MgTreeView(Config config, QWidget* parent = nullptr)
      : MgTreeViewSegment(config.rowHeight, config.label, parent), config_(std::move(config)) {
    rebuild();
  }

  ~MgTreeView() override {
    // The rows are children and go with the segment; none may call back into it meanwhile.
    stopWatching();
    for (MgTreeRowWidget* row : widgets_) row->detach();
    for (MgTreeRowWidget* row : pool_) row->detach();
  }

  void setRoots(std::vector<Node> roots) {
    config_.roots = std::move(roots);
    rebuild();
  }
  void setSelected(std::optional<Node> selected) {
    config_.selected = std::move(selected);
    rebuild();
  }

  // Flattens the tree again and brings the row widgets up to date.
  void rebuild() {
    flatten();
    pruneFocus();
    setRowCount(static_cast<int>(rows_.size()));
    placeRows();
  }

  const std::vector<MgTreeRow<Node>>& rows() const { return rows_; }
  const std::optional<Node>& focusedNode() const { return focused_; }
  bool treeHasFocus() const { return treeHasFocus_; }
  std::optional<Node> tabStop() const {
    const int index = tabStopIndex();
    if (index < 0) return std::nullopt;
    return rows_[static_cast<std::size_t>(index)].node;
  }
  int indexOf(const Node& node) const { return index_.value(node, -1); }
  // The row widget of a node while it has one.
  MgTreeRowWidget* rowWidget(const Node& node) const { return widgets_.value(node, nullptr); }
  // Row widgets alive now (shown or kept for reuse).
  int rowWidgetCount() const { return static_cast<int>(widgets_.size() + pool_.size()); }

  // Row input.
  void rowActivated(int index) override {
    const Node node = rows_[static_cast<std::size_t>(index)].node;
    setFocused(node);
    if (MgTreeRowWidget* row = widgets_.value(node)) row->setFocus(Qt::MouseFocusReason);
    if (config_.onSelect) config_.onSelect(node);
  }

  void rowContextMenu(int index, QPoint globalPosition) override {
    const Node node = rows_[static_cast<std::size_t>(index)].node;
    setFocused(node);
    if (config_.onContextMenu) config_.onContextMenu(node, globalPosition);
  }

  void rowToggled(int index) override {
    const MgTreeRow<Node> row = rows_[static_cast<std::size_t>(index)];
    if (config_.onExpandedChanged) config_.onExpandedChanged(row.node, !row.expanded);
  }

  void rowFocusIn(int index) override {
    const Node& node = rows_[static_cast<std::size_t>(index)].node;
    if (focused_ == node && treeHasFocus_) return;
    treeHasFocus_ = true;
    setFocused(node);
  }

  void rowFocusOut(int index) override {
    if (focused_ != rows_[static_cast<std::size_t>(index)].node) return;
    treeHasFocus_ = false;
    placeRows();
  }

  bool rowKey(int index, QKeyEvent* event) override {
    if (event->type() != QEvent::KeyPress || rows_.empty()) return false;
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    const bool passOn = held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int current = focused_ ? index_.value(*focused_, index) : index;
    const int last = static_cast<int>(rows_.size()) - 1;
    const MgTreeRow<Node> row = rows_[static_cast<std::size_t>(current)];
    switch (event->key()) {
      case Qt::Key_Down:
        if (passOn) return false;
        moveTo(current + 1);
        return true;
      case Qt::Key_Up:
        if (passOn) return false;
        moveTo(current - 1);
        return true;
      case Qt::Key_Home:
        if (passOn) return false;
        moveTo(0);
        return true;
      case Qt::Key_End:
        if (passOn) return false;
        moveTo(last);
        return true;
      case Qt::Key_Right:
        if (passOn) return false;
        if (!row.hasChildren) return true;
        if (!row.expanded) {
          if (config_.onExpandedChanged) config_.onExpandedChanged(row.node, true);
        } else {
          moveTo(current + 1);
        }
        return true;
      case Qt::Key_Left:
        if (passOn) return false;
        if (row.expanded) {
          if (config_.onExpandedChanged) config_.onExpandedChanged(row.node, false);
        } else if (row.parent) {
          moveTo(index_.value(*row.parent, current));
        }
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (passOn || event->isAutoRepeat()) return false;
        if (config_.onSelect) config_.onSelect(row.node);
        return true;
      case Qt::Key_F10:
      case Qt::Key_Menu: {
        const Qt::KeyboardModifiers wanted =
            event->key() == Qt::Key_F10 ? Qt::ShiftModifier : Qt::NoModifier;
        if (held != wanted || event->isAutoRepeat()) return false;
        MgTreeRowWidget* widget = widgets_.value(row.node);
        if (!widget || !widget->isVisible()) return true;
        const QPoint at = widget->mapToGlobal(QPoint(24, widget->height() / 2));
        if (config_.onContextMenu) config_.onContextMenu(row.node, at);
        return true;
      }
      default:
        return false;
    }
  }

 protected:
  void placeRows() override {
    const auto [first, last] = visibleRange();
    const int stop = tabStopIndex();
    const auto wanted = [&](int i) { return (i >= first && i <= last) || i == stop; };
    // Rows that went out of sight go back to the pool.
    for (auto it = widgets_.begin(); it != widgets_.end();) {
      if (wanted(index_.value(it.key(), -1))) {
        ++it;
        continue;
      }
      it.value()->unbind();
      pool_.push_back(it.value());
      it = widgets_.erase(it);
    }
    for (int i = first; i <= last; ++i) place(i, stop);
    if (stop >= 0 && (stop < first || stop > last)) place(stop, stop);
    // Keep a few spare rows for the next scroll, not a widget per row ever shown.
    while (pool_.size() > kSpareRows) {
      discard(pool_.back());
      pool_.pop_back();
    }
  }

 private:
  static constexpr std::size_t kSpareRows = 8;

  struct Pending {
    Node node;
    int depth;
    std::optional<Node> parent;
  };

  void flatten() {
    rows_.clear();
    index_.clear();
    std::vector<Pending> stack;
    stack.reserve(config_.roots.size());
    for (auto it = config_.roots.rbegin(); it != config_.roots.rend(); ++it) {
      stack.push_back({*it, 0, std::nullopt});
    }
    while (!stack.empty()) {
      Pending next = std::move(stack.back());
      stack.pop_back();
      std::vector<Node> children =
          config_.childrenOf ? config_.childrenOf(next.node) : std::vector<Node>{};
      const bool hasChildren = !children.empty();
      MgTreeRow<Node> row{next.node,
                          next.depth,
                          hasChildren,
                          hasChildren && config_.isExpanded && config_.isExpanded(next.node),
                          config_.selected && *config_.selected == next.node,
                          focused_ && *focused_ == next.node,
                          std::move(next.parent)};
      index_.insert(row.node, static_cast<int>(rows_.size()));
      if (row.expanded) {
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
          stack.push_back({std::move(*it), next.depth + 1, next.node});
        }
      }
      rows_.push_back(std::move(row));
    }
  }

  void pruneFocus() {
    std::vector<MgTreeRowWidget*> gone;
    for (auto it = widgets_.begin(); it != widgets_.end();) {
      if (index_.contains(it.key())) {
        ++it;
        continue;
      }
      gone.push_back(it.value());
      it = widgets_.erase(it);
    }
    if (focused_ && !index_.contains(*focused_)) {
      focused_.reset();
      treeHasFocus_ = false;
    }
    for (MgTreeRowWidget* row : gone) {
      const bool hadFocus = row->hasFocus();
      row->unbind();  // no row input from here on
      if (hadFocus) row->clearFocus();
      discard(row);
    }
  }

  int tabStopIndex() const {
    if (focused_) {
      if (const int i = index_.value(*focused_, -1); i >= 0) return i;
    }
    if (config_.selected) {
      if (const int i = index_.value(*config_.selected, -1); i >= 0) return i;
    }
    return rows_.empty() ? -1 : 0;
  }

  void discard(MgTreeRowWidget* row) {
    lastRow_.remove(row);
    row->deleteLater();
  }

  void setFocused(const Node& node) {
    if (focused_ != node) {
      if (focused_) {
        if (const int old = index_.value(*focused_, -1); old >= 0) {
          rows_[static_cast<std::size_t>(old)].focused = false;
        }
      }
      focused_ = node;
      if (const int now = index_.value(node, -1); now >= 0) {
        rows_[static_cast<std::size_t>(now)].focused = true;
      }
    }
    placeRows();
  }

  void moveTo(int index) {
    if (rows_.empty()) return;
    index = std::clamp(index, 0, static_cast<int>(rows_.size()) - 1);
    const Node node = rows_[static_cast<std::size_t>(index)].node;
    setFocused(node);
    scrollRowIntoView(index);
    if (MgTreeRowWidget* row = widgets_.value(node)) row->setFocus(Qt::OtherFocusReason);
  }

  void place(int index, int stop) {
    const MgTreeRow<Node>& row = rows_[static_cast<std::size_t>(index)];
    MgTreeRowWidget* widget = widgets_.value(row.node, nullptr);
    const bool sameNode = widget != nullptr;
    if (!widget) {
      if (!pool_.empty()) {
        widget = pool_.back();
        pool_.pop_back();
      } else {
        widget = new MgTreeRowWidget(this);
      }
      widgets_.insert(row.node, widget);
    }
    const MgTreeRowLook look{row.depth, row.hasChildren, row.expanded, row.selected};
    widget->setGeometry(0, index * rowHeight(), width(), rowHeight());
    const auto last = lastRow_.constFind(widget);
    if (!sameNode || last == lastRow_.constEnd() || *last != row) {
      widget->setContent(config_.rowBuilder ? config_.rowBuilder(row, widget->content()) : nullptr);
      lastRow_.insert(widget, row);
    }
    widget->bind(index, look, sameNode);
    widget->setTabStop(index == stop);
    widget->setShowFocus(treeHasFocus_ && focused_ == row.node);
    if (!widget->isVisible()) widget->show();
  }

  Config config_;
  std::vector<MgTreeRow<Node>> rows_;
  QHash<Node, int> index_;
  std::optional<Node> focused_;
  bool treeHasFocus_ = false;
  // The row widget of each node in sight (and of the tab stop).
  QHash<Node, MgTreeRowWidget*> widgets_;
  std::vector<MgTreeRowWidget*> pool_;
  // What each widget last showed.
  QHash<MgTreeRowWidget*, MgTreeRow<Node>> lastRow_;
};

}  // namespace vellora::kit
