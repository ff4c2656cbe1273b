/*
 * Turns icon members into SVG files and paints them, tinted or in their own colours. A member
 * becomes a file name and path, qfIconsPicture may swap that path for a 16-pixel one and adds box,
 * colour and rendering, and QfIconPicture::paint loads the document and draws it. Two process-wide
 * stores sit under the painting: parsed documents, which are never dropped, and tinted bitmaps,
 * bounded by bytes. Both are plain statics without locks, so painting and size queries belong on
 * the UI thread.
 */
#include "app/kit/qf/icons.h"

#include "app/core/log.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/settings.h"

#include <QCache>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <array>
#include <cmath>
#include <memory>

namespace vellora::kit {

namespace {

// These relative paths serve both as keys in the asset table and, through qfAssetFile, as
// locations beside the program.
const QString kIconsDir = QStringLiteral("assets/icons/");
const QString kIcons16Dir = QStringLiteral("assets/icons16/");

// Members whose drawings were named before the naming rule settled.
QString legacyFileName(QfIcons icon) {
  // An empty result means the naming rule applies. Without its case, forward10 would become
  // "forward_10.svg".
  switch (icon) {
    case QfIcons::calendarDate:
      return QStringLiteral("history_calendar_date.svg");
    case QfIcons::calendarReturn:
      return QStringLiteral("history_calendar_return.svg");
    case QfIcons::elpasedTime:
      return QStringLiteral("elapsed_time.svg");
    case QfIcons::forward10:
      return QStringLiteral("forward10.svg");
    case QfIcons::replay10:
      return QStringLiteral("replay10.svg");
    case QfIcons::searchClose:
      return QStringLiteral("seach_close.svg");
    default:
      return QString();
  }
}

// No member ships a 16-pixel drawing yet: the shipped drawings are drawn on a 24-pixel grid
// with strokes that stay legible at 16. A member gains one by adding its drawing under
// assets/icons16/ and its name here.
constexpr std::array<QfIcons, 0> kMembersWith16{};

// Parsed SVG documents, one per file, for the life of the process. A file that cannot be
// read stays in the map as an invalid renderer so that it is logged once.
QSvgRenderer* rendererFor(const QString& file) {
  // Values are held by pointer, so a renderer handed out earlier keeps its address when the table
  // grows.
  static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  auto it = renderers.find(file);
  if (it == renderers.end()) {
    auto renderer = std::make_shared<QSvgRenderer>(file);
    if (!renderer->isValid()) {
      core::logLine(u"app",
                    QStringLiteral("ícone ilegível: %1").arg(QDir::toNativeSeparators(file)));
    }
    renderer->setAspectRatioMode(Qt::KeepAspectRatio);
    it = renderers.insert(file, std::move(renderer));
  }
  return it->get()->isValid() ? it->get() : nullptr;
}

QSizeF naturalSizeOf(QSvgRenderer& renderer) {
  const QRectF viewBox = renderer.viewBoxF();
  const QSize size = renderer.defaultSize();
  // The document's default size comes first; the view box is used only when that size is invalid
  // or empty.
  if (size.isValid() && !size.isEmpty()) return QSizeF(size);
  return viewBox.size();
}

// The rectangle of `content` scaled to fit `box`, aspect kept, centred.
QRectF fitted(const QSizeF& content, const QRectF& box) {
  // Content without an area has no aspect ratio to keep, so it takes the whole box. Otherwise a 24
  // x 12 drawing in a 16 x 16 box becomes 16 x 8, placed 4 below the top.
  if (content.isEmpty()) return box;
  const QSizeF scaled = content.scaled(box.size(), Qt::KeepAspectRatio);
  return QRectF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                scaled.width(), scaled.height());
}

// The drawing rendered into a transparent bitmap of `pixels`, then painted source-in with
// `color`: only the drawing's coverage remains, in the colour.
QImage tintedBitmap(QSvgRenderer& renderer, const QSize& pixels, const QfColor& color, double dpr) {
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, and leftover alpha would show up as coverage in the
  // tinting step.
  image.fill(Qt::transparent);
  {
    // The inner block ends this painter before the pixel ratio is set, so everything here is drawn
    // in raw bitmap pixels.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // Source-in multiplies the new colour by the alpha already there: an edge pixel with half
    // coverage gets the colour at half strength, and an untouched pixel stays transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color.toQColor());
  }
  image.setDevicePixelRatio(dpr);
  return image;
}

// Everything that changes the bitmap must be part of the key. The ratio counts even at equal pixel
// sizes, because the stored image carries it and is drawn at a different logical size.
struct RasterKey {
  QString file;
  QSize pixels;
  quint32 argb = 0;
  double dpr = 1;
  friend bool operator==(const RasterKey&, const RasterKey&) = default;
};

// Covers the same fields as the equality above, so equal keys hash alike.
size_t qHash(const RasterKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.file, key.pixels.width(), key.pixels.height(), key.argb, key.dpr);
}

// Bounded by bytes: a few hundred icons at the sizes the app draws fit comfortably.
constexpr qsizetype kRasterCacheBytes = 8 * 1024 * 1024;

// The cost of an entry is its size in bytes. A 24-pixel icon at ratio 2 takes 48 x 48 x 4 = 9216
// bytes, so about 910 of them fit before the cache evicts the least recently used.
QCache<RasterKey, QImage>& rasterCache() {
  static QCache<RasterKey, QImage> cache(kRasterCacheBytes);
  return cache;
}

}  // namespace

QString qfIconFileName(QfIcons icon) {
  if (QString legacy = legacyFileName(icon); !legacy.isEmpty()) return legacy;
  const QString name = core::enumName(icon);
  QString file;
  file.reserve(name.size() + 8);
  // Starts as the null character, which is not a letter, so a digit at the start of a name gets no
  // "_".
  QChar previous;
  for (const QChar c : name) {
    if (c.isUpper()) {
      file += u'_';
      file += c.toLower();
    } else if (c.isDigit() && previous.isLetter()) {
      // Only the first digit of a run follows a letter: in "calendarSchedule31" the 3 gets a "_"
      // and the 1 does not, giving "calendar_schedule_31.svg".
      file += u'_';
      file += c;
    } else {
      file += c;
    }
    previous = c;
  }
  return file + QStringLiteral(".svg");
}

// While the list is empty this is false for every member, so qfIcon16Path returns an empty path
// and the kit's own table never switches a drawing.
bool qfIconHas16(QfIcons icon) {
  for (QfIcons member : kMembersWith16) {
    if (member == icon) return true;
  }
  return false;
}

QString qfIconPath(QfIcons icon) {
  return kIconsDir + qfIconFileName(icon);
}

QString qfIcon16Path(QfIcons icon) {
  return qfIconHas16(icon) ? kIcons16Dir + qfIconFileName(icon) : QString();
}

QString qfAssetFile(const QfAssetRef& asset) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(asset.path);
}

// The map stores positions in entries_, not pointers, so a copied table stays valid by itself. For
// the shared "elapsed_time.svg", elapsedTime comes first in the enum and owns the path.
QfIconAssetTable::QfIconAssetTable(const std::vector<Entry>& entries) : entries_(entries) {
  for (qsizetype i = 0; i < static_cast<qsizetype>(entries_.size()); ++i) {
    const Entry& entry = entries_[static_cast<std::size_t>(i)];
    // Members that share a drawing share its entry: the first one listed owns the path.
    if (!byPath_.contains(entry.normalPath)) byPath_.insert(entry.normalPath, i);
    if (!entry.path16.isEmpty() && !byPath_.contains(entry.path16)) byPath_.insert(entry.path16, i);
  }
}

const QfIconAssetTable& QfIconAssetTable::kit() {
  static const QfIconAssetTable table = [] {
    std::vector<Entry> entries;
    for (QfIcons icon : core::enumValues<QfIcons>()) {
      entries.push_back(Entry{icon, qfIconPath(icon), qfIcon16Path(icon)});
    }
    return QfIconAssetTable(entries);
  }();
  return table;
}

// The result points into this table and must not outlive it.
const QfIconAssetTable::Entry* QfIconAssetTable::find(const QString& path) const {
  const auto it = byPath_.constFind(path);
  return it == byPath_.constEnd() ? nullptr : &entries_[static_cast<std::size_t>(*it)];
}

QfAssetRef qfChooseIconAsset(const QfAssetRef& asset, bool prefer16, std::optional<double> width,
                             std::optional<double> height, std::optional<double> size,
                             const QfIconAssetTable& table) {
  if (!prefer16) return asset;
  std::optional<double> effective = size;
  if (!effective) {
    if (width && height) {
      // The larger side decides: 12 x 20 counts as 20 and keeps the normal drawing.
      effective = std::max(*width, *height);
    } else {
      // Stays empty when neither side is given, which the next check turns into no switch.
      effective = width ? width : height;
    }
  }
  if (!effective) return asset;
  if (asset.package != kQfAssetPackage) return asset;
  const QfIconAssetTable::Entry* entry = table.find(asset.path);
  if (!entry || entry->path16.isEmpty()) return asset;
  // Written so that NaN falls to the normal drawing.
  const QString& wanted = *effective <= 16 ? entry->path16 : entry->normalPath;
  if (wanted == asset.path) return asset;
  return QfAssetRef{asset.package, wanted};
}

QSizeF QfIconPicture::naturalSize() const {
  QSvgRenderer* renderer = rendererFor(qfAssetFile(asset));
  return renderer ? naturalSizeOf(*renderer) : QSizeF(0, 0);
}

QSizeF QfIconPicture::size() const {
  // With both sides set the SVG is not loaded just to learn its size.
  if (width && height) return QSizeF(*width, *height);
  const QSizeF natural = naturalSize();
  return QSizeF(width.value_or(natural.width()), height.value_or(natural.height()));
}

void QfIconPicture::paint(QPainter& painter, const QRectF& box) const {
  if (box.isEmpty()) return;
  const QString file = qfAssetFile(asset);
  QSvgRenderer* renderer = rendererFor(file);
  if (!renderer) return;
  const QRectF target = fitted(naturalSizeOf(*renderer), box);

  // The clip must not leak into the caller's later drawing, so each exit after this line restores
  // the painter.
  painter.save();
  painter.setClipRect(box, Qt::IntersectClip);
  if (!color) {
    renderer->render(&painter, target);
    painter.restore();
    return;
  }

  // Bitmaps are made at the device's resolution and placed on whole device pixels, so an
  // icon is as sharp as the screen allows.
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // At ratio 1.5 a 16-wide target becomes 24 pixels. The minimum of 1 keeps a very thin drawing
  // from asking for an image without pixels, which could not be painted on.
  const QSize pixels(std::max(1, static_cast<int>(std::lround(target.width() * dpr))),
                     std::max(1, static_cast<int>(std::lround(target.height() * dpr))));
  // Snaps to the device grid: x = 10.3 at ratio 1.5 is 15.45 device pixels, rounded to 15, which
  // is 10 again in logical units.
  const QPointF origin(std::round(target.x() * dpr) / dpr, std::round(target.y() * dpr) / dpr);
  if (rendering == QfIconRendering::raster) {
    const RasterKey key{file, pixels, color->argb32(), dpr};
    QImage* cached = rasterCache().object(key);
    if (!cached) {
      auto* image = new QImage(tintedBitmap(*renderer, pixels, *color, dpr));
      // Read before the insert, which takes ownership of the image and deletes it at once when its
      // cost exceeds the whole cache. For the same reason the image is looked up again afterwards
      // instead of being used through the old pointer.
      const qsizetype cost = image->sizeInBytes();
      rasterCache().insert(key, image, cost);
      cached = rasterCache().object(key);
    }
    if (cached) {
      painter.drawImage(origin, *cached);
    } else {
      // Larger than the whole cache: drawn without keeping it.
      painter.drawImage(origin, tintedBitmap(*renderer, pixels, *color, dpr));
    }
  } else {
    // A tinted vector icon also goes through a bitmap, since the tint needs its own surface; it is
    // just made anew at each paint.
    painter.drawImage(origin, tintedBitmap(*renderer, pixels, *color, dpr));
  }
  painter.restore();
}

QfAssetIcon::QfAssetIcon(QfIcons icon)
    : QfIconPicture{QfAssetRef{kQfAssetPackage, qfIconPath(icon)}, std::nullopt, std::nullopt,
                    std::nullopt, QfIconRendering::vector} {}

QfIconPicture qfIconsPicture(const QfIconPicture& picture, QfColor color,
                             std::optional<double> width, std::optional<double> height,
                             bool prefer16, QfIconRendering rendering, std::optional<double> size) {
  QfIconPicture result = picture;
  // Only the sizes passed in steer the choice. When all three are absent the asset stays as it is,
  // even if the picture has a width and height of its own.
  result.asset = qfChooseIconAsset(picture.asset, prefer16, width, height, size);
  result.width = width ? width : picture.width;
  result.height = height ? height : picture.height;
  result.color = color;
  result.rendering = rendering;
  return result;
}

// The size serves as both width and height, so it alone decides the 16-pixel choice. The square
// may reach beyond the given box, as nothing clips it to that box here.
void paintQfIcon(QPainter& painter, const QRectF& box, QfIcons icon, double size, QfColor color,
                 const QWidget* context) {
  const QfSettings& settings = QfSettings::of(context);
  const QfIconPicture picture = qfIconsPicture(QfAssetIcon(icon), color, size, size,
                                               settings.preferIcons16, settings.iconRendering);
  const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
  picture.paint(painter, square);
}

int QfIconRasterCache::count() {
  return static_cast<int>(rasterCache().count());
}

void QfIconRasterCache::clear() {
  rasterCache().clear();
}

QfIcon::QfIcon(QfIcons icon, double size, std::optional<QfColor> color, QString label,
               QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(color) {
  // Rounded up so that a fractional size fits: 16.5 gives a 17-pixel widget, with the drawing in
  // the 16.5 square at its top left.
  const int side = static_cast<int>(std::ceil(size));
  setFixedSize(side, side);
  if (!label.isEmpty()) setAccessibleName(label);
}

void QfIcon::setIcon(QfIcons icon) {
  if (icon == icon_) return;
  icon_ = icon;
  // The widget's side depends only on size_, so a new icon needs a repaint and no new layout.
  update();
}

void QfIcon::setColor(std::optional<QfColor> color) {
  if (color == color_) return;
  color_ = color;
  update();
}

// The palette is asked at each call, so without a colour of its own the icon paints in whatever
// the palette holds at that time.
QfColor QfIcon::effectiveColor() const {
  return color_.value_or(QfPalette::iconColorOf(this));
}

// Built anew for each paint, which lets a changed setting take effect at the next repaint.
QfIconPicture QfIcon::picture() const {
  const QfSettings& settings = QfSettings::of(this);
  return qfIconsPicture(QfAssetIcon(icon_), effectiveColor(), size_, size_, settings.preferIcons16,
                        settings.iconRendering);
}

QSize QfIcon::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return QSize(side, side);
}

void QfIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  picture().paint(painter, QRectF(0, 0, size_, size_));
}

}  // namespace vellora::kit
