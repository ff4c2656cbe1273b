/*
 * Builds the contents of the credits, licences and about dialogs, and the coroutines that open
 * them over a given widget. The about dialog leads to the credits and the credits lead to the
 * licences, each opened over the one before. Link presses in the credits go through openLink() to
 * openCreditsLink(), using the opener and toasts that showCredits() or showAbout() received in
 * AboutLinks. Presses are plain callbacks that cannot await, so the coroutines they start are
 * handed to runCreditsTask() and finish by themselves.
 */
#include "app/views/settings/credits_view.h"

#include "app/views/settings/release_notes_view.h"

#include "app/core/log.h"
#include "app/kit/mg/about_dialog.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/heading_label.h"
#include "app/kit/mg/picker_row.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/shell/app_identity.h"
#include "app/shell/licence_registry.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;

namespace {

// A QCoro task starts running when it is called, and its coroutine carries on after the task
// object is destroyed, so dropping the parameter does not cancel the work. Nobody awaits the
// result either: an exception leaving the task would reach no caller.
void runCreditsTask(QCoro::Task<> task) {
  Q_UNUSED(task);
}

// The style is a callback rather than a fixed value, so the colour is looked up in the palette
// that applies to the widget it is asked for.
MgStyledLabel* creditsSecondaryText(const QString& text, QWidget* parent) {
  auto* label = new MgStyledLabel(
      text,
      [](const QWidget* place) {
        return QfTypography::style(place, 12, QfPalette::of(place).secondaryText());
      },
      parent);
  label->setWordWrap(true);
  return label;
}

void addCreditsHeading(QVBoxLayout* column, const QString& text, QWidget* parent) {
  column->addSpacing(12);
  column->addWidget(new MgHeadingLabel(
      text, [](const QWidget* place) { return QfTypography::style(place, 14, std::nullopt, 600); },
      parent));
  column->addSpacing(4);
}

MgPickerRow* creditsLinkRow(QfIcons icon, const QString& title, std::function<void()> onTap,
                            QWidget* parent) {
  auto* leading =
      new MgIconView(icon, 16, [](const QfPalette& palette) { return palette.secondaryText(); });
  return new MgPickerRow(leading, title, std::nullopt, std::move(onTap), parent);
}

// The app's logo drawing in the palette's text colour.
class AppLogo : public QWidget {
 protected:
  // The palette is read on each paint, so a repaint after a theme change draws the logo in the new
  // text colour. The drawing is given the whole widget rectangle, so the widget's size decides the
  // logo's size.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QfIconPicture logo;
    logo.asset = QfAssetRef{QString(), QStringLiteral("assets/icons/app_logo_glyph.svg")};
    logo.color = QfPalette::of(this).text();
    logo.paint(painter, QRectF(rect()));
  }
};

// Version "1.2" with build "34" gives "1.2 (34)". showAbout() puts the result into the translated
// version line.
QString aboutVersionAndBuild() {
  return QString::fromLatin1(shell::kAppVersion) + QStringLiteral(" (") +
         QString::fromLatin1(shell::kAppBuild) + u')';
}

}  // namespace

QUrl CreditLinks::iconLicence() {
  return QUrl(QStringLiteral("https://github.com/tabler/tabler-icons/blob/main/LICENSE"));
}

QUrl CreditLinks::fontLicence() {
  return QUrl(QStringLiteral("https://openfontlicense.org"));
}

QUrl CreditLinks::libmpv() {
  return QUrl(QStringLiteral("https://mpv.io"));
}

// The messages come from `textsFrom` and not from this view, because showCredits() creates the
// view without a parent, before it belongs to any dialog. They are read once here; the rows keep
// the texts they were built with.
CreditsView::CreditsView(AboutLinks links, QWidget* textsFrom, QWidget* parent)
    : QWidget(parent), links_(std::move(links)) {
  setObjectName(QStringLiteral("credits"));
  const auto texts = l10n::AppLocalizations::of(textsFrom);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(creditsSecondaryText(texts->creditsIntro(), this));

  addCreditsHeading(column, texts->creditsIconsTitle(), this);
  column->addWidget(creditsLinkRow(
      QfIcons::openExternal, texts->creditsIconsLicense(),
      [this] { openLink(CreditLinks::iconLicence()); }, this));

  addCreditsHeading(column, texts->creditsFonts(), this);
  // The font rows differ in their title alone: they all open the same licence address.
  for (const QString& font : {texts->creditsFontNotoSans(), texts->creditsFontIbmPlexSans(),
                              texts->creditsFontManrope()}) {
    column->addWidget(creditsLinkRow(
        QfIcons::openExternal, font, [this] { openLink(CreditLinks::fontLicence()); }, this));
  }

  addCreditsHeading(column, texts->creditsVideo(), this);
  column->addWidget(creditsLinkRow(
      QfIcons::openExternal, texts->creditsLibmpvLicense(),
      [this] { openLink(CreditLinks::libmpv()); }, this));
  column->addSpacing(4);
  auto* note = creditsSecondaryText(texts->creditsVideoDescription(), this);
  note->setObjectName(QStringLiteral("credits-libmpv-note"));
  column->addWidget(note);

  addCreditsHeading(column, texts->creditsPackagesTitle(), this);
  for (const shell::CreditedPackage& package : shell::creditedPackages()) {
    // `page` is copied into the handler because `package` is a reference that ends with its loop
    // pass, while the press comes much later.
    auto* row = creditsLinkRow(
        QfIcons::openExternal, package.name, [this, page = package.page] { openLink(page); }, this);
    row->setObjectName(QStringLiteral("credit-") + package.name);
    column->addWidget(row);
  }

  column->addSpacing(12);
  // The handler holds the view through a QPointer and does nothing once the view is gone. While it
  // exists, the view itself is the context, so the licences open above the credits.
  QPointer<CreditsView> self(this);
  auto* licences = creditsLinkRow(
      QfIcons::signDocument, texts->licensesTitle(),
      [self] {
        if (self) runCreditsTask(showLicences(self));
      },
      this);
  licences->setObjectName(QStringLiteral("credits-licenses"));
  column->addWidget(licences);
}

// The opener is copied into the task and `this` becomes a QPointer there, so the task can go on
// after the dialog is closed while an address is still opening. The toasts are passed by reference
// and have to outlive the task.
void CreditsView::openLink(const QUrl& url) {
  runCreditsTask(openCreditsLink(links_.open, url, this, links_.toasts));
}

// The registry is read during construction and not kept, so entries registered later do not appear
// in an open view.
LicencesView::LicencesView(const shell::LicenceRegistry& registry, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("licenses"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new MgHeadingLabel(
      QString::fromLatin1(shell::kAppName),
      [](const QWidget* place) { return QfTypography::style(place, 20, std::nullopt, 600); },
      this));
  column->addWidget(creditsSecondaryText(QString::fromLatin1(shell::kAppVersion), this));
  // Each entry's text is read here, before the dialog is shown, so the cost of opening grows with
  // the number and length of the licences.
  for (const shell::LicenceRegistry::Entry& entry : registry.entries()) {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("license-entry"));
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(0);
    // One entry may cover several packages that share a text: packages "a" and "b" give the single
    // heading "a, b".
    addCreditsHeading(blockColumn, entry.packages.join(QStringLiteral(", ")), block);
    auto* text = creditsSecondaryText(entry.readText().trimmed(), block);
    text->setObjectName(QStringLiteral("license-text"));
    // Lets the reader select and copy the licence text, which a label does not offer by default.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    blockColumn->addWidget(text);
    column->addWidget(block);
  }
}

namespace {}  // namespace

// Completes when the awaited dialog does; a null context ends it at once, with nothing shown. The
// context serves both as the source of the messages and as the place the dialog opens over.
QCoro::Task<> showCredits(QWidget* context, AboutLinks links) {
  if (!context) co_return;
  auto* view = new CreditsView(std::move(links), context);
  auto showing = showCloseOnlyDialog(context, l10n::AppLocalizations::of(context)->credits(), view,
                                     MgDialogSize::large);
  co_await std::move(showing);
}

// Uses the process-wide registry instance, so unlike showCredits() it needs nothing but a context.
QCoro::Task<> showLicences(QWidget* context) {
  if (!context) co_return;
  auto* view = new LicencesView(shell::LicenceRegistry::instance());
  auto showing = showCloseOnlyDialog(context, l10n::AppLocalizations::of(context)->licensesTitle(),
                                     view, MgDialogSize::large);
  co_await std::move(showing);
}

QCoro::Task<> showAbout(QWidget* context, AboutLinks links) {
  if (!context) co_return;
  const auto texts = l10n::AppLocalizations::of(context);
  // Messages and links are captured by value, so the builder does not depend on this coroutine's
  // locals. Copying AboutLinks copies the opener but still refers to the same toast controller.
  std::function<QWidget*(MgDialogRoute&)> builder = [texts,
                                                     links](MgDialogRoute& route) -> QWidget* {
    MgAboutDialog::Config config;
    config.logo = new AppLogo;
    config.version = texts->aboutHeaderVersion(aboutVersionAndBuild());
    config.description = texts->aboutTagline();
    config.details = {texts->aboutKitVersions()};
    config.legal = texts->aboutMadeBy();
    // The Credits press comes long after the builder has returned, so the route is held weakly.
    // Both the route and its dialog are checked, since the dialog is the context the credits open
    // over.
    QPointer<MgDialogRoute> over(&route);
    config.links = {{texts->credits(), [over, links] {
                       // Above the about dialog: closing the credits returns to it.
                       if (over && over->dialog())
                         runCreditsTask(showCredits(over->dialog(), links));
                     }}};
    return new MgAboutDialog(std::move(config), route);
  };
  auto showing =
      showMgDialog<bool>(context, std::move(builder), QfPalette::of(context).modalBarrierColor());
  co_await std::move(showing);
}

}  // namespace vellora::views
