#pragma once

#include "app/kit/theme/kit_enums.h"
#include "app/l10n/locale_id.h"
#include "app/views/settings/release_notes.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vellora::views {

// How the release notes view gets its versions, newest first; never fails.
using ReleaseNotesLoad = std::function<QCoro::Task<QList<ReleaseNoteVersion>>()>;

// The release notes list: it starts loading when it is made and shows the kit's progress
// indicator until the versions arrive; then the introduction, "release-notes-empty" when there
// are no versions at all, and for each version with notes for the locale its heading, its
// date ("yMMMMd" in the locale) and one "• " line per item. UI thread only.
class WhatsNewView : public QWidget {
  Q_OBJECT

 public:
  // The locale chooses the notes and the date format; without a loader the shipped file.
  explicit WhatsNewView(l10n::LocaleId locale, ReleaseNotesLoad load = {},
                        QWidget* parent = nullptr);

  bool isLoaded() const { return loaded_; }

 signals:
  void loadedChanged();

 private:
  QCoro::Task<> start(ReleaseNotesLoad load);
  void showVersions(const QList<ReleaseNoteVersion>& versions);

  l10n::LocaleId locale_;
  QWidget* waiting_ = nullptr;
  bool loaded_ = false;
};

// A choice dialog over `context` whose only button (Close, the default) closes it, showing
// `content`, which it takes over.
QCoro::Task<> showCloseOnlyDialog(QWidget* context, QString title, QWidget* content,
                                  kit::MgDialogSize size);

// The release notes dialog over `context`: medium, titled with the app's release notes title,
// with one Close button.
QCoro::Task<> showReleaseNotes(QWidget* context, ReleaseNotesLoad load = {});

}  // namespace vellora::views
