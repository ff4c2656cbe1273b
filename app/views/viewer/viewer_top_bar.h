#pragma once

#include "app/kit/mg/menu_entries.h"
#include "app/kit/qf/icons.h"
#include "app/l10n/hour_format.h"
#include "app/library/media_entry.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <vector>

namespace vellora::kit {
class MgIconButton;
class MgWindowControl;
}  // namespace vellora::kit

namespace vellora::views {

// What the top bar shows of the open item.
struct ViewerTopBarModel {
  library::MediaEntry item;
  int index = 0;
  int count = 0;
  QDateTime referenceTime;
  l10n::TimeFormat hourFormat = l10n::TimeFormat::full;
  int leadingInset = 0;
  bool showFavourite = true;
  bool isFavourite = false;
  bool canDownload = false;
  bool isLocallyAvailable = false;
};

struct ViewerTopBarActions {
  std::function<void()> close;
  std::function<void()> previous;
  std::function<void()> next;
  std::function<void()> toggleFavourite;
  std::function<void()> download;
  std::function<void()> reveal;
  // The entries of the more menu, read when it opens.
  std::function<std::vector<kit::AppMenuEntry>()> moreEntries;
};

// The viewer's top bar: close, previous and next, the item's date and file name, the counter,
// then favourite, download or reveal, and more, over a gradient from the background at 85 %
// to transparent; 56 logical pixels high. Controls are keyed "viewer-close", "viewer-previous",
// "viewer-next", "viewer-favorite", "viewer-download", "viewer-reveal", "viewer-more". UI thread
// only.
class ViewerTopBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 56;

  ViewerTopBar(ViewerTopBarModel model, ViewerTopBarActions actions, QWidget* parent = nullptr);

  // The bar inside the window's title-bar region when there is a window control, else itself.
  static QWidget* inTitleRegion(ViewerTopBar* bar, kit::MgWindowControl* control, QWidget* parent);

  kit::MgIconButton* button(const QString& key) const;
  QString titleLine() const { return title_; }
  QString fileLine() const { return fileName_; }
  QString counterText() const { return counter_; }
  // Opens the more menu below its button.
  void openMoreMenu();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  kit::MgIconButton* addButton(const QString& key, kit::QfIcons icon, const QString& label,
                               std::function<void()> action);

  ViewerTopBarModel model_;
  ViewerTopBarActions actions_;
  QString title_;
  QString fileName_;
  QString counter_;
  QWidget* titleBlock_ = nullptr;
};

}  // namespace vellora::views
