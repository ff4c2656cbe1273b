/*
 * Paints a reference sheet of the theme: palette colours, a card per variant and sample text in
 * each font family. The sections have no child widgets; paintEvent draws their whole content at
 * positions computed from constants, and sizeHint works out the room from the same constants. The
 * two must change together, or the last rows are cut off. buildThemePage turns each hint into a
 * minimum size and stacks the sections.
 */
#include "app/kit/qf/palette.h"
#include "app/kit/qf/settings.h"
#include "app/kit/qf/theme_variant.h"
#include "app/kit/qf/typography.h"
#include "tools/gallery/gallery_pages.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vellora::gallery {

using namespace vellora::kit;

namespace {

constexpr int kMargin = 24;
constexpr int kHeading = 36;

// Takes the widget for two things: its width, from which both margins are taken off, and the place
// where the text style is looked up.
void drawHeading(QPainter& p, const QWidget* w, int y, const QString& title) {
  drawStyledText(p, QRectF(kMargin, y, w->width() - 2 * kMargin, kHeading), title,
                 QfTypography::style(w, 17, std::nullopt, 600));
}

void drawSwatch(QPainter& p, const QRectF& rect, const QfColor& color, const QfColor& border) {
  QfBoxDecoration{color, border, 1, QfCornerRadii::all(4)}.paint(p, rect);
}

// Every role of the palette in role order, with its written form, then the derived colours.
class PaletteSection : public QWidget {
 public:
  static constexpr int kColumns = 3;
  static constexpr int kCellWidth = 352;
  static constexpr int kRow = 24;
  // Must equal the number of colours that paintEvent adds after the roles, since sizeHint cannot
  // count them.
  static constexpr int kDerived = 3;

  QSize sizeHint() const override {
    // Adding one less than the column count rounds the division up: with 20 roles there are 23
    // colours, and 25 / 3 gives 8 rows, the last column being one short.
    const int rows = (kQfPaletteRoleCount + kDerived + kColumns - 1) / kColumns;
    return QSize(2 * kMargin + kColumns * kCellWidth, kHeading + rows * kRow + 12);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QfPalette& palette = QfPalette::of(this);
    drawHeading(p, this, 0, QStringLiteral("Palette"));
    struct Item {
      QString label;
      QfColor color;
    };
    std::vector<Item> items;
    for (int i = 0; i < kQfPaletteRoleCount; ++i) {
      // Relies on the roles being numbered from 0 without gaps up to the count. The label shows
      // the number plus one.
      const auto role = static_cast<QfPaletteRole>(i);
      items.push_back(
          {QStringLiteral("%1 %2").arg(i + 1).arg(QLatin1String(qfPaletteRoleName(role))),
           palette[role]});
    }
    items.push_back({QStringLiteral("selection fill"), palette.selectionFill()});
    items.push_back({QStringLiteral("modal barrier"), palette.modalBarrierColor()});
    // Read from the decoration itself, so the swatch shows the ring's actual border colour.
    items.push_back({QStringLiteral("focus ring"), focusRingDecoration(this).borderColor});

    const int rows = (static_cast<int>(items.size()) + kColumns - 1) / kColumns;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      // Fills a column before starting the next. With 8 rows, item 9 lands in column 1, row 1, at
      // x 376 and y 60.
      const int column = i / rows;
      const int row = i % rows;
      const double x = kMargin + column * kCellWidth;
      const double y = kHeading + row * kRow;
      // A 16-pixel swatch set 4 pixels down sits in the middle of the 24-pixel row.
      drawSwatch(p, QRectF(x, y + 4, 32, 16), items[i].color, palette.swatchBorder());
      drawStyledText(p, QRectF(x + 40, y, 200, kRow), items[i].label, QfTypography::body12(this));
      // Ends 12 pixels before the next column, since 240 + 100 is 340 of 352.
      drawStyledText(p, QRectF(x + 240, y, kCellWidth - 252, kRow), items[i].color.hex(),
                     QfTypography::secondary12(this));
    }
  }
};

// The standard palettes and the twenty variants, each as a card in its own colours.
class VariantSection : public QWidget {
 public:
  static constexpr int kColumns = 7;
  static constexpr int kCard = 144;
  static constexpr int kCardHeight = 72;
  static constexpr int kGap = 8;

  QSize sizeHint() const override {
    // The standard value is skipped and two standard cards are added, hence one more card than
    // enum values. With 21 values that is 22 cards, and 28 / 7 gives 4 rows.
    const int rows =
        (static_cast<int>(core::enumValues<QfThemeVariant>().size()) + 1 + kColumns - 1) / kColumns;
    return QSize(2 * kMargin + kColumns * (kCard + kGap), kHeading + rows * (kCardHeight + kGap));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    drawHeading(p, this, 0, QStringLiteral("Variants"));
    struct Card {
      QString name;
      // Borrowed, not owned: the palettes behind these pointers have to last until the cards are
      // painted.
      const QfPalette* palette;
    };
    std::vector<Card> cards{{QStringLiteral("standard light"), &QfPalette::standardLight()},
                            {QStringLiteral("standard dark"), &QfPalette::standardDark()}};
    for (QfThemeVariant v : core::enumValues<QfThemeVariant>()) {
      if (v != QfThemeVariant::standard) {
        // Variants appear in their light palette whatever the mode; the dark side is shown for
        // standard alone.
        cards.push_back({core::enumName(v), &paletteFor(QfBrightness::light, v)});
      }
    }
    for (int i = 0; i < static_cast<int>(cards.size()); ++i) {
      const QfPalette& c = *cards[i].palette;
      // Fills a row before starting the next, unlike the palette above: card 8 goes to column 1,
      // row 1, at x 176 and y 116.
      const QRectF box(kMargin + (i % kColumns) * (kCard + kGap),
                       kHeading + (i / kColumns) * (kCardHeight + kGap), kCard, kCardHeight);
      QfBoxDecoration{c.background(), c.controlBorder(), 1, QfCornerRadii::all(8)}.paint(p, box);
      // Leaves a strip 24 pixels high for the name, from 6 to 30 below the card's top, clear of
      // the swatches.
      drawStyledText(p, box.adjusted(10, 6, -10, -kCardHeight + 30), cards[i].name,
                     QfTypography::weightedStyleOf(this, 600).withSize(13).withColor(c.text()));
      const QfColor swatches[] = {c.accent(), c[QfPaletteRole::surfaceReserved6], c.panel(),
                                  c.icon(), c.text()};
      for (int s = 0; s < 5; ++s) {
        // Steps of 24 leave gaps of 4, and the fifth swatch ends 126 pixels into the 144-pixel
        // card. The loop's 5 must match the array's length.
        drawSwatch(p, QRectF(box.left() + 10 + s * 24, box.bottom() - 30, 20, 20), swatches[s],
                   c.swatchBorder());
      }
    }
  }
};

// One family at every preset of the typography, under its own kit settings.
class FamilySection : public QWidget {
 public:
  explicit FamilySection(QfFontFamily family) : family_(family) {
    // Installed on the section itself, so styles looked up from it use this family while the rest
    // of the page keeps the root's settings.
    QfSettingsScope::install(this, QfSettings{.fontFamily = family});
  }

  // The 5 counts the presets in paintEvent and 26 is their line height, which makes 178 pixels in
  // all. A further preset needs a change here too.
  QSize sizeHint() const override { return QSize(800, kHeading + 5 * 26 + 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    drawHeading(p, this, 0, fontFamilyDisplayName(family_));
    const QString sample = QStringLiteral("Fotos de julho – 1 234 itens · Äå ÇÑ 0123456789");
    const std::pair<const char*, QfTextStyle> presets[] = {
        {"label13", QfTypography::label13(this)}, {"body14", QfTypography::body14(this)},
        {"body12", QfTypography::body12(this)},   {"secondary12", QfTypography::secondary12(this)},
        {"title14", QfTypography::title14(this)},
    };
    int y = kHeading;
    for (const auto& [name, style] : presets) {
      drawStyledText(p, QRectF(kMargin, y, 140, 26), QString::fromLatin1(name),
                     QfTypography::secondary12(this));
      // The sample starts 150 pixels after the name and ends at the right margin, so at a width of
      // 800 it has 602 pixels.
      drawStyledText(p, QRectF(kMargin + 150, y, width() - kMargin * 2 - 150, 26), sample, style);
      y += 26;
    }
  }

 private:
  QfFontFamily family_;
};

}  // namespace

QWidget* buildThemePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, kMargin / 2, 0, kMargin);
  layout->setSpacing(12);
  auto add = [layout](QWidget* section) {
    // Without a minimum the layout could squeeze a section below the size its painting assumes.
    // The hint is read once, when the section is added.
    section->setMinimumSize(section->sizeHint());
    layout->addWidget(section);
  };
  add(new PaletteSection);
  add(new VariantSection);
  // Goes through the enum, so a new font family gets its section without a change here.
  for (QfFontFamily family : core::enumValues<QfFontFamily>()) add(new FamilySection(family));
  layout->addStretch(1);
  return page;
}

}  // namespace vellora::gallery
