#pragma once

#include "app/core/value.h"
#include "app/kit/mg/interactive.h"
#include "app/kit/qf/icons.h"

#include <QString>

#include <optional>
#include <tuple>

namespace vellora::kit {

class MgStateFill;

// One entry of a settings sidebar. A disabled section is listed but cannot be chosen or reached
// with the arrow keys. Immutable.
struct MgSettingsSection {
  QString id;
  QString label;
  std::optional<QfIcons> icon = std::nullopt;
  bool enabled = true;

  auto fields() const { return std::tie(id, label, icon, enabled); }
  VELLORA_VALUE(MgSettingsSection)
};

// A row of the settings sidebar: 32 high, 8 px padding, radius 6; the selection fill for the
// current section, else the hover overlay while hovered and enabled (120 ms); the focus ring in
// keyboard mode; the 16 px icon, 8 px gap and the label (14, 600 current and 400 otherwise,
// ellipsis), in the secondary text colour when disabled. Its object name is
// "MgSettingsLayout " followed by the section's id. UI thread only.
class MgSettingsSectionRow : public MgInteractive {
  Q_OBJECT

 public:
  static constexpr int kHeight = 32;

  explicit MgSettingsSectionRow(QWidget* parent = nullptr);

  // The section shown, and whether it is the current one.
  void setSection(const MgSettingsSection& section, bool current);
  const MgSettingsSection& section() const { return section_; }
  bool isCurrent() const { return isSelected(); }
  // The fill for the current states, before any animation.
  QfColor targetFill() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void onStatesChanged(MgStates states) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  MgSettingsSection section_;
  MgStateFill* fill_;
};

}  // namespace vellora::kit
