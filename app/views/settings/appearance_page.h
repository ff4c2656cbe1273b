#pragma once

#include "app/core/stream.h"
#include "app/views/settings/settings_page.h"

namespace vellora::views {

class AppearanceSectionController;

// The appearance page: theme mode with its description, the variant grids of that mode, the
// language, the font with a sample in the edited language and font, the time format and the
// week start. Every control edits the pending value; all are inert while saving, and the page
// is empty before the first load. The controller must outlive the page. UI thread only.
class AppearancePage final : public SettingsPage {
  Q_OBJECT

 public:
  explicit AppearancePage(AppearanceSectionController& controller, QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout& column) override;

 private:
  QWidget* variantGrid(bool dark);

  AppearanceSectionController& controller_;
  core::Subscription states_;
};

}  // namespace vellora::views
