#pragma once

#include "app/kit/mg/platform_shortcut.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QVBoxLayout;

namespace vellora::kit {

class MgDialog;
class MgDialogRoute;
class MgSearchField;

struct MgShortcutEntry {
  QString label;
  PlatformShortcut shortcut;
};

struct MgShortcutGroup {
  QString title;
  std::vector<MgShortcutEntry> entries;
};

// The groups with only the entries whose label holds the query (trimmed, case ignored; group
// titles are not searched), in their order; groups left empty are dropped. A blank query keeps
// everything.
std::vector<MgShortcutGroup> filterShortcutGroups(const std::vector<MgShortcutGroup>& groups,
                                                  const QString& query);

// One entry: a row 28 high, padded 8 px left and right, the label (14 px, one line) taking the
// free width, then the key chip: the shortcut's label for the platform in 12 px with tabular
// figures, padded 6 by 2, on the secondary button fill with radius 4. Announced as one node.
class MgShortcutRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 28;

  explicit MgShortcutRow(MgShortcutEntry entry, QWidget* parent = nullptr);

  const QString& keyText() const { return keyText_; }
  // The chip's box in the row.
  QRectF chipRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MgShortcutEntry entry_;
  QString keyText_;
};

// The content of the keyboard-shortcuts sheet: the search field (autofocused), 12 px, then
// either the no-results message (14 px, secondary text colour, centred, 24 px above and below)
// or, per remaining group, its title as a static sidebar header, its rows and 8 px of space.
// Typing filters the groups at once. UI thread only.
class MgShortcutsSheet : public QWidget {
  Q_OBJECT

 public:
  explicit MgShortcutsSheet(std::vector<MgShortcutGroup> groups, QWidget* parent = nullptr);

  MgSearchField* searchField() const { return search_; }
  const QString& query() const { return query_; }
  // What shows now.
  const std::vector<MgShortcutGroup>& shownGroups() const { return shown_; }
  bool showsNoResults() const { return shown_.empty(); }

 private:
  void setQuery(const QString& query);
  void rebuildResults();

  std::vector<MgShortcutGroup> groups_;
  std::vector<MgShortcutGroup> shown_;
  QString query_;
  MgSearchField* search_;
  QWidget* results_ = nullptr;
  QVBoxLayout* column_;
};

// The sheet's dialog for `route`: medium, titled with the kit's keyboard-shortcuts title, with
// the close button and no actions. Escape in the search field clears it first; with the field
// empty it closes the dialog.
MgDialog* buildShortcutsSheetDialog(MgDialogRoute& route, std::vector<MgShortcutGroup> groups);

// Opens the sheet over the window of `context` behind the palette's modal barrier; finishes
// when it has closed.
QCoro::Task<> showShortcutsSheet(QWidget* context, std::vector<MgShortcutGroup> groups);

}  // namespace vellora::kit
