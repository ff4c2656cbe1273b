#pragma once

#include "app/library/images/viewer_cloud_image.h"
#include "app/library/media_entry.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vellora::views {

// The page of a file type this computer can't show, keyed "viewer-unsupported": the message
// and, when the file is on this computer, the button that shows it in the file manager.
class ViewerUnsupportedPage : public QWidget {
  Q_OBJECT

 public:
  ViewerUnsupportedPage(const library::MediaEntry& item, bool locallyAvailable,
                        std::function<void()> reveal, QWidget* parent = nullptr);
};

// The pill near the bottom of the viewing area while a cloud-only photo's screen image is on
// its way ("Downloading from the cloud…") or could not be had; nothing otherwise. Keyed
// "viewer-cloud-notice"; it takes no pointer input.
class ViewerCloudNotice : public QWidget {
  Q_OBJECT

 public:
  explicit ViewerCloudNotice(QWidget* parent = nullptr);

  void setState(std::optional<images::ViewerCloudImageState> state);
  const QString& text() const { return text_; }
  // Places the pill centred near the bottom of `area`.
  void place(QSize area);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<images::ViewerCloudImageState> state_;
  QString text_;
};

// The details panel on the right of the viewer, keyed "viewer-details": 320 logical pixels on
// the theme's background, titled "Details" with a close button, holding the item's inspector.
class ViewerDetailsPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 320;

  ViewerDetailsPanel(QWidget* content, std::function<void()> close, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellora::views
