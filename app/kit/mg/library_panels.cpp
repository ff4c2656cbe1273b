/*
 * Builds the panels shown in place of missing content: an empty library, a library that failed to
 * open and an empty sidebar group. The two library panels look up their localized texts once, in
 * the constructor, create an action button where one is needed, pass it to an empty state and
 * stretch that over their whole area. The sidebar hint is a single wrapped label in a padded
 * layout.
 */
#include "app/kit/mg/library_panels.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/empty_state.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vellora::kit {

namespace {

void fill(QWidget* host, QWidget* child) {
  // The layout belongs to the host and makes the child the host's own; zero margins replace the
  // style's default ones, so the child reaches the edges.
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

}  // namespace

LibraryEmptyPanel::LibraryEmptyPanel(bool hasFolders, std::function<void()> onAddFolder,
                                     QWidget* parent)
    : QWidget(parent) {
  const auto texts = l10n::AppLocalizations::of(this);
  // With folders present there is nothing to press: onAddFolder is dropped and addFolder_ stays
  // null, so callers of addFolderButton() must check it.
  if (hasFolders) {
    state_ = new MgEmptyState(texts->noItemsYetTitle(), texts->noItemsYetMessage(), QfIcons::folder,
                              {}, this);
  } else {
    addFolder_ = new MgButton(texts->addFolder(), std::move(onAddFolder), MgButtonKind::primary);
    addFolder_->setObjectName(QStringLiteral("empty-add-folder"));
    state_ = new MgEmptyState(texts->welcomeTitle(), texts->welcomeMessage(), QfIcons::image,
                              {addFolder_}, this);
  }
  fill(this, state_);
}

LibraryFailedPanel::LibraryFailedPanel(std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent) {
  const auto texts = l10n::AppLocalizations::of(this);
  retry_ = new MgButton(texts->tryAgain(), std::move(onRetry), MgButtonKind::primary);
  state_ = new MgEmptyState(texts->libraryOpenFailedTitle(), texts->libraryReadFailed(),
                            QfIcons::warning, {retry_}, this);
  fill(this, state_);
}

void LibraryFailedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The palette is looked up at each paint, so no colour is stored that could go stale after a
  // theme change.
  painter.fillRect(rect(), QfPalette::of(this).background().toQColor());
}

SidebarEmptyHint::SidebarEmptyHint(QString hint, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 2, 8, 4);
  label_ = new MgStyledLabel(
      std::move(hint), [](const QWidget* place) { return QfTypography::secondary12(place); }, this);
  label_->setWordWrap(true);
  layout->addWidget(label_);
}

}  // namespace vellora::kit
