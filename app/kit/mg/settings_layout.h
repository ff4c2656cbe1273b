#pragma once

#include "app/kit/mg/settings_section_row.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace vellora::kit {

class MgIconButton;
class MgSettingsHeading;

// Set on a frame with rounded corners (a dialog) to its corner radius: the settings sidebar's
// fill follows those corners.
inline constexpr const char* kMgClipRadiusProperty = "vellora_clip_radius";

// The body of a multi-section preferences window: a sidebar (panel colour) with a title and
// one row per section, a 1 px divider, and a main pane with the current section's heading and a
// close button, the section's content scrolling from its top, and an optional footer under a
// divider. The caller owns which section is current: it passes the selected id and hears of the
// user's choice through on select (never for the current section's own row).
//
// One row is reached by Tab: the selected section's when it is enabled, else the first enabled
// one. Up, Down, Home and End move the focus among the enabled rows (modified keys pass on) and
// scroll it into view; activating a row selects it. Rows of sections that left the list are
// deleted. UI thread only.
class MgSettingsLayout : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    QString title{};
    std::vector<MgSettingsSection> sections{};
    QString selectedId{};
    std::function<void(const QString&)> onSelect{};
    QWidget* content = nullptr;  // taken over; the one before it is deleted
    QWidget* footer = nullptr;   // taken over; absent: no footer and no divider
    std::function<void()> onClose{};
    int sidebarWidth = 220;
  };

  explicit MgSettingsLayout(Config config, QWidget* parent = nullptr);
  ~MgSettingsLayout() override;

  // Builds again from a new configuration.
  void setConfig(Config config);
  const QString& selectedId() const { return config_.selectedId; }

  // The row of a section, or null.
  MgSettingsSectionRow* rowFor(const QString& id) const;
  // The id of the one row in the Tab order.
  std::optional<QString> tabStop() const { return tabStop_; }
  // The heading's text (the current section's label, or empty).
  QString headingText() const;
  MgIconButton* closeButton() const { return closeButton_; }
  QScrollArea* contentScroll() const { return contentScroll_; }
  QWidget* footerBar() const { return footerBar_; }
  QWidget* sidebar() const { return sidebar_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  bool handleSidebarKey(QKeyEvent* event);
  void revealRow(QWidget* row);

  Config config_;
  QString builtSelection_;
  bool built_ = false;
  std::map<QString, MgSettingsSectionRow*> rows_;
  std::optional<QString> tabStop_;

  QWidget* sidebar_;
  QWidget* titleLabel_;
  QScrollArea* sidebarScroll_;
  QWidget* rowsColumn_;
  QVBoxLayout* rowsLayout_;
  MgSettingsHeading* heading_;
  MgIconButton* closeButton_;
  QScrollArea* contentScroll_;
  QWidget* footerDivider_;
  QWidget* footerBar_;
  QPointer<QWidget> footer_;
  QPointer<QVariantAnimation> scrollAnimation_;
};

}  // namespace vellora::kit
