/*
 * Shows the albums as a searchable list of rows and reports a single choice. The panel builds a
 * "new album" row, a search field when the list is long enough, and one row for each album; a
 * press on a row ends in pick(), which calls the owner's callback. Searching hides and shows the
 * existing rows instead of rebuilding them, which relies on rows_ and albums_ having the same
 * order. Covers arrive through image listeners, and a row paints a placeholder icon until it has
 * its picture.
 */
#include "app/views/albums/album_picker_panel.h"

#include "app/database/album_name_key.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/picker_row.h"
#include "app/kit/mg/search_field.h"
#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/library/images/image_cache.h"
#include "app/views/grid/tile_thumbnails.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vellora::views {
namespace {

constexpr double kPickerRowPadding = 8;
constexpr double kPickerRowGap = 10;
constexpr double kPickerRowRadius = 6;
constexpr double kAlbumPickerCoverRadius = 4;
constexpr int kPickerRowHeight = 44;
constexpr int kPickerPanelPadding = 8;

}  // namespace

// Both sides are folded with the key function used for album names, and the match may lie anywhere
// in the name. A search of nothing but white space matches every album.
bool albumMatchesSearch(const QString& name, const QString& search) {
  const QString needle = database::foldNameKey(search.trimmed());
  return needle.isEmpty() || database::foldNameKey(name).contains(needle);
}

AlbumPickerRow::AlbumPickerRow(QString title, std::optional<QString> subtitle,
                               std::function<void()> onTap, QWidget* parent)
    : kit::MgInteractive(parent), title_(std::move(title)), subtitle_(std::move(subtitle)) {
  setButton(true);
  setSemanticsLabel(subtitle_ ? title_ + QStringLiteral(", ") + *subtitle_ : title_);
  setOnPress(std::move(onTap));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Not kept in a member: the parent owns it, and the other methods find it again as a direct
  // child.
  new kit::MgStateFill(this);
}

void AlbumPickerRow::setPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

// The width follows the title alone: 8 + 8 + 10 = 26, plus the square and the text's advance,
// rounded up so that no fraction of a pixel is cut off the title. A longer subtitle does not widen
// the row and is shortened with an ellipsis.
QSize AlbumPickerRow::sizeHint() const {
  const QFontMetricsF metrics(kit::QfTypography::body14(this).toFont());
  const double width =
      2 * kPickerRowPadding + kSquare + kPickerRowGap + metrics.horizontalAdvance(title_);
  return QSize(int(std::ceil(width)), kPickerRowHeight);
}

void AlbumPickerRow::onStatesChanged(kit::MgStates states) {
  if (auto* fill = findChild<kit::MgStateFill*>(QString(), Qt::FindDirectChildrenOnly)) {
    fill->moveTo(
        kit::MgPickerRow::fillFor(kit::QfPalette::of(this), states).value_or(kit::QfColor{}));
  }
  kit::MgInteractive::onStatesChanged(states);
}

void AlbumPickerRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const kit::QfPalette& palette = kit::QfPalette::of(this);
  const QRectF box = rect();
  const kit::QfColor target = kit::MgPickerRow::fillFor(palette, states()).value_or(kit::QfColor{});
  const auto* fill = findChild<kit::MgStateFill*>(QString(), Qt::FindDirectChildrenOnly);
  // The fill child supplies the colour to show at this moment on the way to the target; without it
  // the target is painted directly.
  const kit::QfColor shown = fill ? fill->painted(target) : target;
  if (shown.a > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(shown.toQColor());
    painter.drawRoundedRect(box, kPickerRowRadius, kPickerRowRadius);
  }

  const QRectF square(kPickerRowPadding, (box.height() - kSquare) / 2, kSquare, kSquare);
  QPainterPath clip;
  clip.addRoundedRect(square, kAlbumPickerCoverRadius, kAlbumPickerCoverRadius);
  if (!picture_.isNull()) {
    // The save and restore keep the rounded clip to the picture; otherwise the texts and the focus
    // ring would be clipped to the square too.
    painter.save();
    painter.setClipPath(clip);
    painter.drawImage(square, picture_);
    painter.restore();
  } else {
    painter.fillPath(clip, palette.secondaryButtonFill().toQColor());
    kit::paintQfIcon(painter, square, icon_, 16, palette.icon(), this);
  }

  const double left = square.right() + kPickerRowGap;
  // What remains to the right of the square and its gap, less the padding at the far edge; longer
  // texts end in an ellipsis.
  const double width = box.width() - kPickerRowPadding - left;
  const kit::QfTextStyle titleStyle = kit::QfTypography::body14(this).withEllipsis();
  const double titleLine = QFontMetricsF(titleStyle.toFont()).height();
  if (!subtitle_) {
    kit::drawStyledText(painter, QRectF(left, 0, width, box.height()), title_, titleStyle);
  } else {
    const kit::QfTextStyle subStyle = kit::QfTypography::secondary12(this).withEllipsis();
    const double subLine = QFontMetricsF(subStyle.toFont()).height();
    // Centres the two lines as one block: with line heights of 20 and 16 in the 44 high row, top
    // is (44 - 36) / 2 = 4, the title takes 4 to 24 and the subtitle 24 to 40.
    const double top = (box.height() - titleLine - subLine) / 2;
    kit::drawStyledText(painter, QRectF(left, top, width, titleLine), title_, titleStyle);
    kit::drawStyledText(painter, QRectF(left, top + titleLine, width, subLine), *subtitle_,
                        subStyle);
  }
  // Painted last so that the ring lies over the fill.
  if (states() & kit::MgState::focused) {
    kit::focusRingDecoration(this, kit::QfCornerRadii::all(kPickerRowRadius)).paint(painter, box);
  }
}

AlbumPickerPanel::AlbumPickerPanel(std::vector<AlbumSummary> albums,
                                   AlbumCoverThumbnails thumbnails,
                                   std::function<void(const AlbumPick&)> onPick, QWidget* parent)
    : QWidget(parent),
      albums_(std::move(albums)),
      thumbnails_(thumbnails),
      onPick_(std::move(onPick)) {
  const auto texts = l10n::AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPickerPanelPadding, kPickerPanelPadding, kPickerPanelPadding,
                             kPickerPanelPadding);
  layout->setSpacing(4);

  auto* title =
      kit::mg_dialog::textLabel(texts->addToAlbum(), kit::QfTypography::title14(this), this);
  title->setObjectName(QStringLiteral("album-picker-title"));
  layout->addWidget(title);

  // An AlbumPick without an album stands for "make a new one"; AlbumActions::chooseAlbumAndAdd()
  // tells the two cases apart by that.
  auto* newRow = new AlbumPickerRow(
      texts->newAlbumEllipsis(), std::nullopt, [this] { pick(AlbumPick{}); }, this);
  newRow->setObjectName(QStringLiteral("album-picker-new"));
  newRow->setIcon(kit::QfIcons::plus);
  layout->addWidget(newRow);

  if (int(albums_.size()) > kSearchAbove) {
    search_ = new kit::MgSearchField(
        texts->searchAlbums(), [this](const QString& text) { setSearch(text); }, true, this);
    search_->setObjectName(QStringLiteral("album-picker-search"));
    layout->addWidget(search_);
  }

  // Made in every case but hidden; only setSearch() shows it.
  noMatch_ = kit::mg_dialog::textLabel(texts->noAlbumWithThatName(),
                                       kit::QfTypography::secondary12(this), this);
  noMatch_->setObjectName(QStringLiteral("album-picker-no-match"));
  noMatch_->hide();
  layout->addWidget(noMatch_);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(scroll);
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  for (const AlbumSummary& album : albums_) {
    // The closure holds its own copy of the album, so the pick does not depend on the albums_
    // vector.
    auto* row = new AlbumPickerRow(
        album.name, texts->itemsCount(album.itemCount), [this, album] { pick(AlbumPick{album}); },
        list);
    row->setObjectName(QStringLiteral("album-picker-") + QString::number(album.id));
    if (album.coverItem) loadCover(row, *album.coverItem);
    listLayout->addWidget(row);
    // One row for each album in the order of albums_; setSearch() pairs the two by index, so
    // neither may be sorted or filtered alone.
    rows_.push_back(row);
  }
  // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
  listLayout->addStretch(1);
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
}

std::vector<AlbumPickerRow*> AlbumPickerPanel::albumRows() const {
  std::vector<AlbumPickerRow*> shown;
  for (AlbumPickerRow* row : rows_) {
    // isHidden() tells whether the row itself was hidden, so the answer is right even before the
    // panel is on screen, when isVisible() would be false for every row.
    if (!row->isHidden()) shown.push_back(row);
  }
  return shown;
}

void AlbumPickerPanel::setSearch(const QString& text) {
  bool any = false;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const bool match = albumMatchesSearch(albums_[i].name, text);
    rows_[i]->setHidden(!match);
    any = any || match;
  }
  // The text is for a search that failed, so it stays hidden when there are no albums to search.
  noMatch_->setHidden(any || albums_.empty());
}

void AlbumPickerPanel::pick(const AlbumPick& choice) {
  // Only the first press counts. The flag is set before the callback because the callback closes
  // the popover that holds this panel, and a quick second press must not report again.
  if (picked_) return;
  picked_ = true;
  if (onPick_) onPick_(choice);
}

void AlbumPickerPanel::loadCover(AlbumPickerRow* row, const library::MediaEntry& item) {
  // Without a source or a cache the row simply keeps its placeholder, as it does when the source
  // has no provider for the item.
  if (!thumbnails_.source || !thumbnails_.cache) return;
  const double ratio = devicePixelRatioF();
  const int tier = thumbnailTier(AlbumPickerRow::kSquare, ratio);
  const std::unique_ptr<images::ImageProvider> provider = thumbnails_.source->thumbnail(item, tier);
  if (!provider) return;
  // The edge is in device pixels, rounded up: a side of 30 at a ratio of 1.25 gives 37.5 and so
  // 38. The ratio set on the finished image tells Qt that those pixels cover the smaller logical
  // size.
  const int edge = int(std::ceil(AlbumPickerRow::kSquare * ratio));
  // The image may arrive after the popover has closed and its rows are gone, so the listener holds
  // the row weakly and tests it first.
  QPointer<AlbumPickerRow> target = row;
  images::ImageListener listener;
  listener.onImage = [target, edge, ratio](const images::DecodedImage& image) {
    if (!target || !image || image->isNull()) return;
    QImage square = coverSquare(image->frames.first(), edge);
    square.setDevicePixelRatio(ratio);
    target->setPicture(std::move(square));
  };
  listener.onError = [](const images::ImageError&) {};  // the placeholder stays
  // The result of listen() goes to the row that shows the picture, not to the panel.
  row->holdCover(provider->resolve(*thumbnails_.cache)->listen(std::move(listener)));
}

}  // namespace vellora::views
