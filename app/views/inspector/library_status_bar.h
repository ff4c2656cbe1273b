#pragma once

#include "app/kit/mg/status_bar.h"
#include "app/views/inspector/status_bar_content.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace vellora::views {

// The status bar at the bottom of the library window, shown from a StatusBarContent. Until the
// backup facade builds the bar from the content, this stands in for it: the selection (its
// count, then with its size), the view's item count, and the library's scan or thumbnail
// activity with its progress. Reads its texts from its place. UI thread only.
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
  std::optional<double> progress_;
};

}  // namespace vellora::views
