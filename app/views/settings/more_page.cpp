/*
 * Fills a fixed column of rows in the constructor and never rebuilds it. Each tap starts a
 * coroutine that either shows a view over the page or opens a link, mail or folder through the
 * opener in links_. The handlers hold a guarded pointer to the page and do nothing once it is
 * gone.
 */
#include "app/views/settings/more_page.h"

#include "app/kit/mg/picker_row.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/icons.h"
#include "app/l10n/app/app_localizations.h"
#include "app/shell/app_identity.h"
#include "app/views/settings/release_notes_view.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;

namespace {

// Drops the handle of a task that has already started; QCoro lets it run to its end, with its
// result or exception going unseen.
void runMorePageTask(QCoro::Task<> task) {
  Q_UNUSED(task);
}

}  // namespace

QString MorePage::communityLabel(const QUrl& page) {
  // The host and query are not part of the path. Skipping empty parts removes outer slashes, so
  // "/r/vellora/" splits into just "r" and "vellora".
  return page.path().split(u'/', Qt::SkipEmptyParts).join(u'/');
}

QUrl MorePage::reportLink() const {
  const QString subject = l10n::AppLocalizations::of(this)->reportProblemMailSubject(
      QString::fromLatin1(shell::kAppVersion));
  return mailLink(QString::fromLatin1(shell::kContactAddress), subject);
}

MorePage::MorePage(AboutLinks links, QWidget* parent) : QWidget(parent), links_(std::move(links)) {
  setObjectName(QStringLiteral("settings-more"));
  // Read once for all rows, so their titles keep the language that was current at construction.
  const auto texts = l10n::AppLocalizations::of(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Becomes null when the page is destroyed; each handler copies it and tests it before use.
  QPointer<MorePage> self(this);
  // Adds one row, with key as its object name and the page as its parent and owner. Capturing by
  // reference is fine because the helper is called only inside this constructor.
  const auto row = [&](const char* key, QfIcons icon, const QString& title,
                       std::optional<QString> subtitle, std::function<void()> onTap) {
    auto* leading =
        new MgIconView(icon, 16, [](const QfPalette& palette) { return palette.icon(); });
    auto* picker = new MgPickerRow(leading, title, std::move(subtitle), std::move(onTap), this);
    picker->setObjectName(QString::fromLatin1(key));
    column->addWidget(picker);
  };
  // Version 1.4.0 with build 52 would read "1.4.0 (52)".
  const QString versionAndBuild = QString::fromLatin1(shell::kAppVersion) + QStringLiteral(" (") +
                                  QString::fromLatin1(shell::kAppBuild) + u')';
  const QUrl community(QString::fromLatin1(shell::kCommunityUrl));
  const QUrl website(QString::fromLatin1(shell::kWebsiteUrl));

  row("settings-more-about", QfIcons::info, texts->aboutVellora(),
      texts->aboutVersion(versionAndBuild), [self] {
        if (self) runMorePageTask(showAbout(self, self->links_));
      });
  row("settings-more-release-notes", QfIcons::notes, texts->releaseNotes(), std::nullopt, [self] {
    if (self) runMorePageTask(showReleaseNotes(self));
  });
  row("settings-more-credits", QfIcons::packages, texts->credits(), std::nullopt, [self] {
    if (self) runMorePageTask(showCredits(self, self->links_));
  });
  row("settings-more-licenses", QfIcons::signDocument, texts->licensesTitle(), std::nullopt,
      [self] {
        if (self) runMorePageTask(showLicences(self));
      });
  column->addSpacing(12);
  // The address is captured by value, since the local QUrl ends with the constructor.
  row("settings-more-community", QfIcons::reddit, texts->communityLink(), communityLabel(community),
      [self, community] {
        if (self) {
          runMorePageTask(
              openSettingsLink(self->links_.open, community, self.data(), self->links_.toasts));
        }
      });
  // The mail link is made at the tap, so its subject uses the language current then.
  row("settings-more-report", QfIcons::bug, texts->reportProblem(),
      QString::fromLatin1(shell::kContactAddress), [self] {
        if (self) {
          runMorePageTask(openSettingsLink(self->links_.open, self->reportLink(), self.data(),
                                           self->links_.toasts));
        }
      });
  row("settings-more-website", QfIcons::globe, texts->websiteLink(), std::nullopt, [self, website] {
    if (self) {
      runMorePageTask(
          openSettingsLink(self->links_.open, website, self.data(), self->links_.toasts));
    }
  });
  column->addSpacing(12);
  row("settings-more-data-folder", QfIcons::folder, texts->showDataFolder(),
      texts->dataFolderDescription(), [self] {
        if (self)
          runMorePageTask(showDataFolder(self->links_.open, self.data(), self->links_.toasts));
      });
  // Takes up spare height, keeping the rows at the top.
  column->addStretch(1);
}

}  // namespace vellora::views
