/*
 * Gives a grid keyboard control through the widget that wraps it. Key presses and releases go
 * through route(), which adds the phase and whether text is being edited, and handleKey() decides
 * on them. The focused index belongs to the configuration: a move only reports the new index
 * through onFocusIndex, and nothing here stores it.
 */
#include "app/kit/mg/grid_navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace vellora::kit {

MgGridNavigator::MgGridNavigator(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child_) layout->addWidget(child_);
}

// Walks up from the widget because focus may sit inside an editor. The nearest editor decides, and
// a read-only one doesn't count as editing. Null gives false.
bool MgGridNavigator::isEditableText(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  }
  return false;
}

MgKeyResult MgGridNavigator::handleKey(const MgGridKeyEvent& event, const Config& config,
                                       Qt::LayoutDirection direction, bool editingText,
                                       const HardwareKeyboard& keyboard) {
  using enum MgKeyResult;
  if (event.phase == MgGridKeyEvent::Phase::up) return ignored;
  // Shift is missing from this test because it extends the move below.
  if (isMetaPressed(keyboard) || isControlPressed(keyboard) || isAltPressed(keyboard)) {
    return ignored;
  }
  if (editingText) return ignored;
  const qsizetype count = config.navigation ? config.navigation->itemCount() : 0;
  if (count == 0) return ignored;
  std::optional<qsizetype> current;
  // The stored index may exceed a list that has shrunk: 9 with 5 items becomes 4.
  if (config.focusedIndex) current = std::clamp<qsizetype>(*config.focusedIndex, 0, count - 1);

  if (event.key == Qt::Key_Return || event.key == Qt::Key_Enter || event.key == Qt::Key_Space) {
    if (!current) return ignored;
    // A held key activates once; its repeats are consumed without a further call.
    if (event.phase == MgGridKeyEvent::Phase::down && config.onActivate) {
      config.onActivate(*current);
    }
    return handled;
  }

  const auto found = gridMoveKeys().constFind(event.key);
  if (found == gridMoveKeys().constEnd()) return ignored;
  MgGridMove move = *found;
  // In a right-to-left layout the next item lies to the left, so only these two moves swap.
  if (direction == Qt::RightToLeft) {
    if (move == MgGridMove::left) {
      move = MgGridMove::right;
    } else if (move == MgGridMove::right) {
      move = MgGridMove::left;
    }
  }
  const bool extend = isShiftPressed(keyboard);
  if (!current) {
    // With no focused item there is nothing to move from, so End picks the last item and the other
    // moves pick the first.
    if (config.onFocusIndex) config.onFocusIndex(move == MgGridMove::end ? count - 1 : 0, extend);
    return handled;
  }
  const qsizetype target = std::clamp<qsizetype>(
      config.navigation->targetIndex(*current, move, config.pageRows), 0, count - 1);
  // A move that stays put, such as left on item 0, reports nothing but still counts as handled, so
  // the key doesn't travel on to a parent widget.
  if (target != *current && config.onFocusIndex) config.onFocusIndex(target, extend);
  return handled;
}

void MgGridNavigator::route(QKeyEvent* event, MgGridKeyEvent::Phase phase) {
  const MgGridKeyEvent key{phase, event->key()};
  const bool editing = isEditableText(QApplication::focusWidget());
  // Copied: a callback may hand this navigator a new configuration while it runs.
  const Config config = config_;
  if (handleKey(key, config, layoutDirection(), editing) == MgKeyResult::handled) {
    event->accept();
  } else {
    // An ignored key event is passed by Qt to the parent widget.
    event->ignore();
  }
}

void MgGridNavigator::keyPressEvent(QKeyEvent* event) {
  route(event, event->isAutoRepeat() ? MgGridKeyEvent::Phase::repeat : MgGridKeyEvent::Phase::down);
}

void MgGridNavigator::keyReleaseEvent(QKeyEvent* event) {
  route(event, MgGridKeyEvent::Phase::up);
}

}  // namespace vellora::kit
