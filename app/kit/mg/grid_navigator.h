#pragma once

#include "app/kit/mg/grid_navigation.h"
#include "app/kit/mg/hardware_keyboard.h"

#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace vellora::kit {

// A key as the grid navigator sees it: Qt::Key and whether it went down, repeated or went up.
struct MgGridKeyEvent {
  enum class Phase : std::uint8_t { down, repeat, up };
  Phase phase = Phase::down;
  int key = 0;
};

enum class MgKeyResult : std::uint8_t { handled, ignored };

// Turns arrows, Home, End, Page Up and Page Down into moves of a grid's focus, and Enter and
// Space into activating the focused item. Wraps the grid (its one child) and takes keys that
// the grid leaves; a key it ignores goes on to the window, where the shortcuts live. Keeps no
// state of its own: the owner hands it a new configuration whenever the layout, the focused
// item or the page size changes. The navigation model must outlive the configuration that
// names it. UI thread only.
class MgGridNavigator : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    const MgGridNavigationModel* navigation = nullptr;
    // The index of the selection's focus key; none without a focus or for a key not listed.
    std::optional<qsizetype> focusedIndex;
    std::function<void(qsizetype index, bool extend)> onFocusIndex;
    std::function<void(qsizetype index)> onActivate;
    // Rows per page for Page Up and Page Down.
    int pageRows = 1;
  };

  explicit MgGridNavigator(QWidget* child, QWidget* parent = nullptr);

  const Config& config() const { return config_; }
  void setConfig(Config config) { config_ = std::move(config); }
  QWidget* child() const { return child_; }

  // The key rules, in order: key-ups, keys with Meta, Control or Alt held, keys while text is
  // edited and keys over an empty grid are ignored; Enter and Space activate the focused item
  // on key-down (a repeat is handled without activating); navigation keys move the focus
  // (left and right swapped in right-to-left text; Shift extends), on repeats too.
  static MgKeyResult handleKey(const MgGridKeyEvent& event, const Config& config,
                               Qt::LayoutDirection direction, bool editingText,
                               const HardwareKeyboard& keyboard = HardwareKeyboard::current());

  // Whether the widget is, or lies inside, a writable line edit or text edit.
  static bool isEditableText(const QWidget* widget);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void route(QKeyEvent* event, MgGridKeyEvent::Phase phase);

  QWidget* child_;
  Config config_;
};

}  // namespace vellora::kit
