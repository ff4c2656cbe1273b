#pragma once

#include "app/kit/mg/platform_shortcut.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vellora::kit {

// The declared bindings of a subtree, in order: each shortcut with the intent it triggers.
using PlatformShortcutBindings = std::vector<std::pair<PlatformShortcut, QString>>;

// Publishes the declared bindings of an MgPlatformShortcuts to its subtree (the shortcuts sheet
// and the menus read them). changed() is emitted only when another map object is given: the
// map is shared and never edited in place. Owned by its host widget; UI thread only.
class PlatformShortcutScope : public QObject {
  Q_OBJECT

 public:
  static PlatformShortcutScope* install(QWidget* host,
                                        std::shared_ptr<const PlatformShortcutBindings> bindings);
  // The nearest scope at or above `widget`, or null.
  static PlatformShortcutScope* scopeOf(const QWidget* widget);
  // The bindings of the nearest scope; null without one.
  static std::shared_ptr<const PlatformShortcutBindings> of(const QWidget* widget);
  // Whether dependants must be told: the map is another object.
  static bool updateShouldNotify(const std::shared_ptr<const PlatformShortcutBindings>& old,
                                 const std::shared_ptr<const PlatformShortcutBindings>& now) {
    return old.get() != now.get();
  }

  const std::shared_ptr<const PlatformShortcutBindings>& bindings() const { return bindings_; }
  void setBindings(std::shared_ptr<const PlatformShortcutBindings> bindings);

 signals:
  void changed();

 private:
  PlatformShortcutScope(QWidget* host, std::shared_ptr<const PlatformShortcutBindings> bindings);
  std::shared_ptr<const PlatformShortcutBindings> bindings_;
};

// Binds shortcuts to actions for its subtree. Key presses that the focused widget inside leaves
// unhandled bubble up to this widget (as do presses while it holds the focus itself); the form
// of each shortcut for the platform of its place is compared with the press, a later binding of
// the same activator winning over an earlier one, and the bound intent's action runs. An intent
// without an action (an action not possible now) leaves the key unhandled. Repeats fire again;
// Num Lock does not matter. No QShortcut is involved, so a focused text field keeps its own
// keys (Ctrl+A) and overlays above the window never reach these bindings.
// The widget takes the focus when first shown if nothing in its window has it. UI thread only.
class MgPlatformShortcuts : public QWidget {
  Q_OBJECT

 public:
  using Actions = QHash<QString, std::function<void()>>;

  MgPlatformShortcuts(std::shared_ptr<const PlatformShortcutBindings> bindings, Actions actions,
                      QWidget* child, QWidget* parent = nullptr);

  void setBindings(std::shared_ptr<const PlatformShortcutBindings> bindings);
  void setActions(Actions actions);
  QWidget* child() const { return child_; }

  // The intent bound to the press for this widget's platform, or an empty string.
  QString intentFor(const QKeyEvent& event) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  PlatformShortcutScope* scope_;
  Actions actions_;
  QPointer<QWidget> child_;
  bool focusedOnce_ = false;
};

}  // namespace vellora::kit
