// The kit gallery. Examples:
//   vellora_gallery --page theme --mode dark --variant midnight
//   QT_QPA_PLATFORM=offscreen vellora_gallery --page theme --mode dark --grab out.png
#include "app/kit/qf/font_family.h"
#include "app/kit/qf/settings.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/theme_variant.h"
#include "tools/gallery/gallery_pages.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScrollArea>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>

using namespace vellora::kit;
using vellora::gallery::GalleryPage;
using vellora::gallery::galleryPages;

namespace {

// Hands back exit code 2 instead of ending the program, so main has to return its result. Writing
// to stderr keeps the message out of redirected --list output.
int fail(const QString& message) {
  QTextStream(stderr) << "gallery: " << message << '\n';
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vellora Gallery"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Shows the kit's pages."));
  parser.addHelpOption();
  const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("Page to show."),
                                      QStringLiteral("name"), galleryPages().front().name);
  const QCommandLineOption modeOption(QStringLiteral("mode"), QStringLiteral("light or dark."),
                                      QStringLiteral("mode"), QStringLiteral("light"));
  const QCommandLineOption variantOption(QStringLiteral("variant"),
                                         QStringLiteral("Theme variant (standard, ocean, …)."),
                                         QStringLiteral("name"), QStringLiteral("standard"));
  const QCommandLineOption grabOption(QStringLiteral("grab"),
                                      QStringLiteral("Write the page to this PNG and quit."),
                                      QStringLiteral("file"));
  const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the pages."));
  parser.addOptions({pageOption, modeOption, variantOption, grabOption, listOption});
  // Ends the program itself for --help and for an unknown option, so the code below runs only with
  // options that parsed.
  parser.process(app);

  // Handled before the other values are checked, so --list works even next to a wrong --page or
  // --mode.
  if (parser.isSet(listOption)) {
    QTextStream out(stdout);
    for (const GalleryPage& page : galleryPages()) out << page.name << '\t' << page.title << '\n';
    return 0;
  }

  const QString pageName = parser.value(pageOption);
  const GalleryPage* page = nullptr;
  for (const GalleryPage& p : galleryPages()) {
    if (p.name == pageName) page = &p;
  }
  if (!page) return fail(QStringLiteral("no page named \"%1\" (try --list)").arg(pageName));

  const QString modeName = parser.value(modeOption);
  // The comparison is exact, so "Dark" is refused. Past this point anything that isn't dark can be
  // taken as light.
  if (modeName != QLatin1String("light") && modeName != QLatin1String("dark")) {
    return fail(QStringLiteral("--mode is light or dark"));
  }
  const QfBrightness brightness =
      modeName == QLatin1String("dark") ? QfBrightness::dark : QfBrightness::light;

  const QString variantName = parser.value(variantOption);
  const std::optional<QfThemeVariant> chosen =
      vellora::core::enumFromText<QfThemeVariant>(variantName);
  if (!chosen) return fail(QStringLiteral("no variant named \"%1\"").arg(variantName));
  const QfThemeVariant variant = *chosen;

  // Fonts are registered before a page is built, because text sizes and letter shapes depend on
  // them; one failed font stops the run.
  const KitFontRegistration fonts = registerKitFonts();
  if (!fonts.ok()) return fail(QStringLiteral("missing fonts: %1").arg(fonts.failed.join(", ")));

  // As the app root does: the theme carries the variant's palette, and the fallbacks follow the
  // chosen variant for its brightness.
  const QfPalette& palette = paletteFor(brightness, variant);
  // With --mode dark --variant midnight, the dark fallback is the midnight palette and the light
  // one stays standard.
  QfPalette::setFallbacks(brightness == QfBrightness::light ? palette : QfPalette::standardLight(),
                          brightness == QfBrightness::dark ? palette : QfPalette::standardDark());

  // Declared after app, so it is destroyed first, along with the widgets it has taken over.
  QWidget root;
  root.setWindowTitle(QStringLiteral("Gallery: %1").arg(page->title));
  QfThemeScope::install(&root, buildAppTheme(brightness, palette));
  QfSettingsScope::install(&root, QfSettings{});
  auto* layout = new QVBoxLayout(&root);
  layout->setContentsMargins(0, 0, 0, 0);

  // The page comes back without a parent. It joins the root, and so the installed theme and
  // settings, when the layout or the scroll area takes it.
  QWidget* content = page->build();
  if (parser.isSet(grabOption)) {
    // A screenshot shows the whole page, unscrolled.
    layout->addWidget(content);
    root.resize(root.sizeHint());
    root.show();
    // Lets the pending show and layout events run, so that the grab finds the page laid out.
    QApplication::processEvents();
    const QString file = parser.value(grabOption);
    // The format is fixed: a file named out.jpg would still hold PNG data. A failed write ends
    // with code 2.
    if (!root.grab().save(file, "PNG")) return fail(QStringLiteral("cannot write %1").arg(file));
    return 0;
  }

  auto* scroll = new QScrollArea(&root);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the page grow with the window; otherwise it would keep its own size inside the scroll
  // area.
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  layout->addWidget(scroll);
  // The window is 24 pixels wider than the page asks for, which leaves room beside it for the
  // vertical scroll bar.
  root.resize(content->sizeHint().width() + 24, 900);
  root.show();
  return QApplication::exec();
}
