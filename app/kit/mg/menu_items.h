#pragma once

#include "app/kit/mg/menu_entries.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace vellora::kit {

class MgShortcutText;

// One row of a menu level: an item, a submenu or a divider. The panel that holds the rows
// highlights them, follows the pointer over them and activates them (MgMenuPanel).
class MgMenuRow : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // Rows that can be highlighted and activated (enabled items and submenus).
  virtual bool isActivatable() const { return false; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // The least width of an item or submenu row: 300, or what the menu's caller asks for (a
  // dropdown's menu is as narrow as its entries).
  void setMinimumRowWidth(int width);
  int minimumRowWidth() const { return minimumRowWidth_; }

  // Set by the panel: the pointer entered the row, or released a press on it.
  std::function<void()> onHover;
  std::function<void()> onActivate;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The highlight fill and the rounded row shape; rows paint their content over it.
  void paintHighlight(QPainter& painter) const;

 private:
  bool highlighted_ = false;
  int minimumRowWidth_ = 300;
};

// An entry that runs an action: at least 300 × 28, disabled exactly when it has no action, a
// 16 × 16 leading box when its level has a leading column (a check mark for checked = true,
// nothing for false, else its icon), its label, and its shortcut's text 24 px after the label
// at the trailing edge.
class MgMenuItemRow : public MgMenuRow {
  Q_OBJECT

 public:
  enum class Leading { none, blank, check, icon };

  MgMenuItemRow(AppMenuItem item, bool leadingColumn, QWidget* parent = nullptr);

  bool isActivatable() const override { return static_cast<bool>(item_.action); }
  const AppMenuItem& item() const { return item_; }
  const QString& label() const { return item_.label; }
  Leading leading() const;
  MgShortcutText* shortcutText() const { return shortcutText_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(minimumRowWidth(), 28); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  AppMenuItem item_;
  bool leadingColumn_;
  MgShortcutText* shortcutText_ = nullptr;
};

// A submenu entry: at least 300 × 28, a blank leading box when the parent level has a leading
// column, the label, and a trailing chevron. Its entries are built when it opens.
class MgSubmenuRow : public MgMenuRow {
  Q_OBJECT

 public:
  MgSubmenuRow(AppMenu menu, bool leadingColumn, QWidget* parent = nullptr);

  bool isActivatable() const override { return true; }
  const AppMenu& menu() const { return menu_; }
  const QString& label() const { return menu_.label; }
  bool hasLeadingBox() const { return leadingColumn_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(minimumRowWidth(), 28); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppMenu menu_;
  bool leadingColumn_;
};

// A dividing line, 9 px high.
class MgMenuDivider : public MgMenuRow {
  Q_OBJECT

 public:
  explicit MgMenuDivider(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(0, 9); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The rows of one menu level.
struct MgMenuItems {
  // The list cleaned: provided items dropped, and separators at the start, after another
  // separator and at the end dropped.
  static std::vector<AppMenuEntry> clean(const std::vector<AppMenuEntry>& entries);
  // Whether the level has a leading column: an item of the uncleaned list has a check state
  // or an icon.
  static bool hasLeadingColumn(const std::vector<AppMenuEntry>& entries);
  // The rows (unparented) for the cleaned list.
  static std::vector<MgMenuRow*> build(const QWidget* context,
                                       const std::vector<AppMenuEntry>& entries);
};

}  // namespace vellora::kit
