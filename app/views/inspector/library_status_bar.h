#pragma once

#include "app/backup/status/status_bar_build.h"
#include "app/kit/mg/status_bar.h"
#include "app/views/inspector/status_bar_content.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace vellora::views {

// The status bar at the bottom of the library window, shown from a StatusBarContent: the
// selection and the view's count at the start, the activity that matters most now (a scan,
// thumbnails, downloads, the cloud check, the backup, unavailable folders) at the end, with its
// progress line. Reads its texts from its place. UI thread only.
class LibraryStatusBar : public QWidget {
  Q_OBJECT

 public:
  explicit LibraryStatusBar(QWidget* parent = nullptr);

  void setContent(StatusBarContent content);
  const StatusBarContent& content() const { return content_; }

  kit::MgStatusBar* bar() const { return bar_; }
  // The labels of the leading and trailing items, in order.
  QStringList leadingTexts() const { return leading_; }
  QStringList trailingTexts() const { return trailing_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();

  StatusBarContent content_;
  QPointer<kit::MgStatusBar> bar_;
  QStringList leading_;
  QStringList trailing_;
  std::optional<backup::StatusBarContent> built_;
};

}  // namespace vellora::views
