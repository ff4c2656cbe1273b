/*
 * Shows the app's release notes as a list, on its own or in a dialog with a single Close button.
 * The view puts up a progress indicator, starts the load from its constructor and, when the
 * versions arrive, swaps the indicator for the list and announces it with loadedChanged. Notes and
 * dates follow the locale given at construction, while the surrounding texts come from the
 * localizations found at the widget. The dialog path makes the view under its opener first, so the
 * load is already started when the dialog opens.
 */
#include "app/views/settings/release_notes_view.h"

#include "app/kit/mg/activity_indicator.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/heading_label.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/date_format.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/l10n/messages/localization_scope.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;

namespace {

MgStyledLabel* notesSecondaryLine(const QString& text, QWidget* parent) {
  auto* label = new MgStyledLabel(text, [](const QWidget* place) {
    return QfTypography::style(place, 12, QfPalette::of(place).secondaryText());
  });
  label->setParent(parent);
  label->setWordWrap(true);
  return label;
}

MgStyledLabel* notesBodyLine(const QString& text, QWidget* parent) {
  auto* label = new MgStyledLabel(
      text, [](const QWidget* place) { return QfTypography::body14(place); }, parent);
  label->setWordWrap(true);
  return label;
}

// "de" alone, or "pt_BR": the name the date formatter knows the locale by.
QString dateLocaleName(const l10n::LocaleId& locale) {
  return locale.country.isEmpty() ? locale.language : locale.language + u'_' + locale.country;
}

QWidget* notesVersionBlock(const ReleaseNoteVersion& version, const ReleaseNoteItems& items,
                           const l10n::AppLocalizations& texts, const l10n::LocaleId& locale) {
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("release-notes-version-") + version.version);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new MgHeadingLabel(
      texts.releaseNotesVersion(version.version),
      [](const QWidget* place) { return QfTypography::style(place, 15, std::nullopt, 600); },
      block));
  const l10n::DateFormatter date =
      l10n::DateFormatter::forSkeleton(u"yMMMMd", dateLocaleName(locale));
  auto* dateLabel = notesSecondaryLine(date.format(version.date), block);
  dateLabel->setObjectName(QStringLiteral("release-notes-date"));
  column->addWidget(dateLabel);
  column->addSpacing(8);
  for (const QString& item : items.items) {
    auto* line = new QWidget(block);
    line->setObjectName(QStringLiteral("release-notes-item"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(0);
    // The bullet has its own unstretched column, so the wrapped lines of a long item start under
    // its text and not under the bullet.
    row->addWidget(notesBodyLine(QStringLiteral("• "), line), 0, Qt::AlignTop);
    row->addWidget(notesBodyLine(item, line), 1);
    column->addWidget(line);
  }
  return block;
}

}  // namespace

WhatsNewView::WhatsNewView(l10n::LocaleId locale, ReleaseNotesLoad load, QWidget* parent)
    : QWidget(parent), locale_(std::move(locale)) {
  setObjectName(QStringLiteral("release-notes"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  waiting_ = new QWidget(this);
  waiting_->setFixedHeight(120);
  auto* centre = new QVBoxLayout(waiting_);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(new MgActivityIndicator(28, waiting_), 0, Qt::AlignCenter);
  column->addWidget(waiting_);
  // Calling an empty std::function throws, so the default goes in before start uses it.
  if (!load) load = [] { return loadReleaseNotesForDialog(); };
  // Loaded once per view; the task holds the view only through a guard.
  auto loading = start(std::move(load));
  // Dropping a QCoro::Task does not stop its coroutine. A load that ends without suspending has
  // already run showVersions by now, so the start has to come after the layout and waiting_ are
  // set up, and isLoaded may be true before anybody can connect to loadedChanged.
  Q_UNUSED(loading);
}

QCoro::Task<> WhatsNewView::start(ReleaseNotesLoad load) {
  QPointer<WhatsNewView> self(this);
  auto reading = load();
  const QList<ReleaseNoteVersion> versions = co_await std::move(reading);
  // The view may have been deleted during the load; the guard is then null and no member may be
  // used.
  if (!self) co_return;
  self->showVersions(versions);
}

void WhatsNewView::showVersions(const QList<ReleaseNoteVersion>& versions) {
  const auto texts = l10n::AppLocalizations::of(this);
  auto* column = static_cast<QVBoxLayout*>(layout());
  delete waiting_;
  waiting_ = nullptr;
  column->addWidget(notesSecondaryLine(texts->releaseNotesSubtitle(), this));
  if (versions.isEmpty()) {
    column->addSpacing(12);
    auto* empty = notesBodyLine(texts->releaseNotesEmpty(), this);
    empty->setObjectName(QStringLiteral("release-notes-empty"));
    column->addWidget(empty);
  }
  for (const ReleaseNoteVersion& version : versions) {
    const std::optional<ReleaseNoteItems> items = releaseNotesFor(version, locale_);
    // When every version is skipped here, only the introduction remains: the empty line depends on
    // the versions given, not on the ones shown.
    if (!items) continue;
    column->addSpacing(16);
    column->addWidget(notesVersionBlock(version, *items, *texts, locale_));
  }
  column->addStretch(1);
  // Set before the signal, so a slot that asks isLoaded gets true.
  loaded_ = true;
  emit loadedChanged();
}

QCoro::Task<> showCloseOnlyDialog(QWidget* context, QString title, QWidget* content,
                                  MgDialogSize size) {
  // The content belongs to this function from the call on, so it is deleted even when no dialog
  // can be made.
  if (!context) {
    delete content;
    co_return;
  }
  // Under the opener while it is made, so that it reads the opener's texts and theme.
  content->setParent(context);
  content->hide();
  const auto kitTexts = l10n::marrowgateLocalizationsOrEnglish(context);
  std::vector<MgChoice<bool>> choices{
      {kitTexts->dialogClose(), true, MgButtonKind::secondary, true}};
  auto showing = showChoiceDialog<bool>(context, std::move(choices), std::move(title), content,
                                        std::nullopt, size);
  // The dialog opens at once and takes the content; when another dialog kept it from opening,
  // the content goes.
  if (content->parentWidget() == context) {
    delete content;
  } else {
    // An explicitly hidden widget stays hidden when its parent is shown, so the hide above has to
    // be undone.
    content->show();
  }
  co_await std::move(showing);
}

QCoro::Task<> showReleaseNotes(QWidget* context, ReleaseNotesLoad load) {
  if (!context) co_return;
  const l10n::LocalizationScope* scope = l10n::LocalizationScope::nearest(context);
  l10n::LocaleId locale = scope ? scope->locale() : l10n::LocaleId{QStringLiteral("en"), {}, {}};
  // The load starts here, before the dialog. If the dialog is refused, the view is deleted and the
  // guard in start ends the task.
  auto* view = new WhatsNewView(std::move(locale), std::move(load), context);
  auto showing = showCloseOnlyDialog(context, l10n::AppLocalizations::of(context)->releaseNotes(),
                                     view, MgDialogSize::medium);
  co_await std::move(showing);
}

}  // namespace vellora::views
