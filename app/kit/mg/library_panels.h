#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vellora::kit {

class MgButton;
class MgEmptyState;
class MgStyledLabel;

// What the timeline shows when it has no items. Without folders: the image icon, the app's
// welcome title and text, and a primary "empty-add-folder" button with the add-folder text that
// runs `onAddFolder`; with folders (added but still empty): the folder icon, the no-items title
// and text, and no button. Reads its texts from `parent`'s place. UI thread only.
class LibraryEmptyPanel : public QWidget {
  Q_OBJECT

 public:
  LibraryEmptyPanel(bool hasFolders, std::function<void()> onAddFolder, QWidget* parent);

  MgEmptyState* emptyState() const { return state_; }
  // Null while folders are configured.
  MgButton* addFolderButton() const { return addFolder_; }

 private:
  MgEmptyState* state_;
  MgButton* addFolder_ = nullptr;
};

// The app's screen when preparing the library failed: the background colour behind an empty
// state with the warning icon, the library-failed title and the load-failed text, and a primary
// retry button that runs `onRetry` every time it is pressed. Reads its texts from `parent`'s
// place. UI thread only.
class LibraryFailedPanel : public QWidget {
  Q_OBJECT

 public:
  LibraryFailedPanel(std::function<void()> onRetry, QWidget* parent);

  MgEmptyState* emptyState() const { return state_; }
  MgButton* retryButton() const { return retry_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MgEmptyState* state_;
  MgButton* retry_;
};

// The hint line under an empty group of the sidebar (no albums, no folders): secondary 12, padded
// 8 left, 2 top, 8 right, 4 bottom, wrapped.
class SidebarEmptyHint : public QWidget {
  Q_OBJECT

 public:
  explicit SidebarEmptyHint(QString hint, QWidget* parent = nullptr);

  MgStyledLabel* hintLabel() const { return label_; }

 private:
  MgStyledLabel* label_;
};

}  // namespace vellora::kit
