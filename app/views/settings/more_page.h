#pragma once

#include "app/views/settings/credits_view.h"

#include <QWidget>

namespace vellora::views {

// The settings' "more" page: About, Release Notes, Credits and Licences; the community page,
// a problem report by mail and the web site; and the data folder. Link failures toast over
// the page. UI thread only.
class MorePage : public QWidget {
  Q_OBJECT

 public:
  explicit MorePage(AboutLinks links, QWidget* parent = nullptr);

  // The community page's address as its row shows it: the non-empty path segments joined
  // with "/" ("r/vellora").
  static QString communityLabel(const QUrl& page);
  // The problem report: a mail to the contact address whose subject names the version.
  QUrl reportLink() const;

 private:
  AboutLinks links_;
};

}  // namespace vellora::views
