#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/mg/menu_entries.h"
#include "app/kit/qf/color.h"
#include "app/kit/qf/icons.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::kit {

class MgStateFill;
class MgTooltip;
class QfCountBadge;

// One selectable row of a sidebar list: a box 32 high followed by a 1 px gap, radius 6, filled
// with the selection fill when selected, else the hover overlay while hovered (120 ms; at once
// under reduced motion). Inside, 8 px of padding left and right: the 16 px icon, an 8 px gap,
// the label (14 px, 600 when selected and 400 otherwise, one line, ellipsis) and, with a count,
// the kit's count badge capped at 999. A non-empty menu list gives the row a context menu
// (context click, Shift+F10, the Menu key); a tooltip wraps the row in the kit tooltip.
// UI thread only.
class MgSidebarItem : public MgInteractive {
  Q_OBJECT

 public:
  static constexpr int kBoxHeight = 32;
  static constexpr int kGap = 1;
  static constexpr qint64 kCountMaximum = 999;

  struct Config {
    QString label{};
    QfIcons icon = QfIcons::folder;
    std::optional<qint64> count{};
    QString countLabel{};  // the badge's accessible text
    bool selected = false;
    std::function<void()> onTap{};
    std::vector<AppMenuEntry> menuItems{};
    std::optional<QString> tooltip{};
  };

  explicit MgSidebarItem(Config config, QWidget* parent = nullptr);

  const QString& label() const { return config_.label; }
  // The count badge, or null without a count.
  QfCountBadge* badge() const { return badge_; }
  MgTooltip* kitTooltip() const { return tooltip_; }
  // The fill for the current states, before any animation.
  QfColor targetFill() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void onStatesChanged(MgStates states) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF box() const;

  Config config_;
  MgStateFill* fill_;
  QfCountBadge* badge_ = nullptr;
  MgTooltip* tooltip_ = nullptr;
};

}  // namespace vellora::kit
