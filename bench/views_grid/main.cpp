// The media grid over 1,000,000 items spread over ten years, next to a plain pass over the item
// vector:
// - day sections of the list, a full layout at one width (target: under 100 ms), a width
//   change (the sections reused), and a list extended by a page of 1,000 items;
// - layout memory per item at several column counts, one included (target: under 40 bytes);
// - scroll frames of a 2560x1440 viewport of 96 px tiles from kept thumbnails, painted
//   offscreen on the UI thread, plain and with every layer of a tile on: selected, favourite,
//   cloud-only videos with their badges, hover and focus (target: p99 under 8 ms);
// - the same frames over one item a day, so that every row has a day header above it and the
//   pinned header moves on every frame (target: p99 under 8 ms).
//
// Usage: views_grid_bench [items]

#include "app/kit/mg/selection_model.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/library/images/image_cache.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/grid_layout.h"
#include "app/views/grid/tile_thumbnails.h"
#include "tests/app/views/grid/generated_items.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vellora;
using namespace vellora::views;

namespace {

double msSince(const QElapsedTimer& timer) {
  return double(timer.nsecsElapsed()) / 1e6;
}

double best(int runs, const std::function<void()>& work) {
  double fastest = 1e18;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    work();
    fastest = std::min(fastest, msSince(timer));
  }
  return fastest;
}

// A still picture of one grey per item, made on the workers.
class GreyPicture final : public images::ImageProvider {
 public:
  explicit GreyPicture(QString key) : key_(std::move(key)) {}
  images::ImageKey key() const override { return images::ImageKey::of(key_, key_); }
  std::unique_ptr<images::ImageProvider> clone() const override {
    return std::make_unique<GreyPicture>(*this);
  }
  QCoro::Task<images::DecodedImage> load(QThreadPool&) const override {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(int(qHash(key_) % 360), 120, 200));
    co_return std::make_shared<const images::ImageFrames>(images::ImageFrames::still(image));
  }

 private:
  QString key_;
};

class GreyPictures final : public TileImageSource {
 public:
  std::unique_ptr<images::ImageProvider> thumbnail(const library::MediaEntry& item,
                                                   int) const override {
    return std::make_unique<GreyPicture>(item.key());
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::size_t count = argc > 1 ? std::size_t(std::atoll(argv[1])) : 1'000'000;
  const QDateTime newest(QDate(2026, 12, 1), QTime(12, 0));

  QElapsedTimer made;
  made.start();
  std::vector<library::MediaEntry> vector = generated::generatedItems(count, 3650, newest);
  const library::IndexItemList items(vector);
  std::printf("%zu items over ten years made in %.0f ms\n", count, msSince(made));

  const double plain = best(5, [&] {
    qint64 sum = 0;
    for (const library::MediaEntry& e : vector) sum += e.takenMs().value_or(0);
    if (sum == 42) std::printf("!");
  });
  const double plainList = best(5, [&] {
    qint64 sum = 0;
    for (const library::MediaEntry& e : items) sum += e.takenMs().value_or(0);
    if (sum == 42) std::printf("!");
  });
  std::printf("plain pass over the item vector:   %7.2f ms (over the list: %.2f ms)\n", plain,
              plainList);

  std::shared_ptr<const DaySections> sections;
  const double sectionsMs = best(5, [&] { sections = DaySections::of(items); });
  const double width = 2560 - 28;
  const int columns = gridColumnCount(width, 176);
  std::shared_ptr<const GridLayout> layout;
  const double layoutMs =
      best(5, [&] { layout = buildGridLayout(columns, true, sections, width); });
  std::printf("day sections (%zu):              %7.2f ms\n", sections->size(), sectionsMs);
  std::printf("layout from the sections, %2d col: %7.2f ms (sections + layout %.2f ms)\n", columns,
              layoutMs, sectionsMs + layoutMs);
  const double widthMs = best(5, [&] {
    layout = buildGridLayout(gridColumnCount(width - 300, 176), true, sections, width - 300);
  });
  std::printf("width change (sections reused):   %7.2f ms\n", widthMs);

  // A page of 1,000 items after 999,000: the list shares the runs of the one before.
  const std::size_t head = count > 1000 ? count - 1000 : 0;
  const library::IndexItemList before(
      std::vector<library::MediaEntry>(vector.begin(), vector.begin() + long(head)));
  const std::vector<library::MediaEntry> page(vector.begin() + long(head), vector.end());
  const auto beforeSections = DaySections::of(before);
  const auto beforeLayout = buildGridLayout(columns, true, beforeSections, width);
  library::IndexItemList after;
  const double extendMs = best(5, [&] {
    after = before.merged(page);
    const auto longer = beforeSections->extended(after);
    layout = extendGridLayout(*beforeLayout, longer);
  });
  std::printf("extension by a 1,000-item page:   %7.2f ms (list merge included)\n", extendMs);

  std::printf("layout memory per item (day sections of the list: %.1f bytes):\n",
              double(sections->byteSize()) / double(count));
  for (int c : {1, 2, 5, 14, 26}) {
    const auto l = buildGridLayout(c, true, sections, c * 98.0 - 2);
    std::printf("  %2d columns: %5.1f bytes\n", c, double(l->byteSize()) / double(count));
  }
  {
    const auto l = buildGridLayout(1, false, items, 96);
    std::printf("   1 column, no headers: %5.1f bytes\n", double(l->byteSize()) / double(count));
  }

  // Scroll frames: a full viewport of 96 px tiles, every thumbnail kept; first plain tiles, then
  // with every layer of a tile on.
  images::ImageCache cache;
  GreyPictures pictures;
  TileThumbnails thumbnails(cache, pictures, nullptr, 512LL * 1024 * 1024);
  const auto scrollFrames = [&](const char* title, const library::IndexItemList& list,
                                const std::function<void(DesktopMediaGrid&)>& setUp,
                                const std::function<void(DesktopMediaGrid&)>& eachFrame) {
    kit::SelectionModel selection;
    DesktopMediaGrid grid(selection, thumbnails);
    grid.resize(2560, 1440);
    grid.setTileSize(96);
    grid.setItems(list);
    grid.show();
    grid.viewport()->repaint();
    const int start = grid.verticalScrollBar()->maximum() / 2;
    const int step = 37;
    const int frames = 400;
    const auto settle = [&] {
      QDeadlineTimer limit(60'000);
      do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        grid.viewport()->repaint();
      } while ((thumbnails.loading() > 0 || thumbnails.waiting() > 0) && !limit.hasExpired());
    };
    for (int f = 0; f < frames; ++f) {
      grid.verticalScrollBar()->setValue(start + f * step);
      settle();
    }
    setUp(grid);
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
      grid.verticalScrollBar()->setValue(start + f * step);
      eachFrame(grid);
      QElapsedTimer timer;
      timer.start();
      grid.viewport()->repaint();
      times.push_back(msSince(timer));
      QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "scroll frame, %s, 2560x1440, %d tiles shown: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
        title, int(grid.visibleKeys().size()), times[times.size() / 2],
        times[times.size() * 99 / 100], times.back());
  };
  scrollFrames(
      "plain tiles", items, [](DesktopMediaGrid&) {}, [](DesktopMediaGrid&) {});

  // Every item a selected, favourite, cloud-only video, cloud badges on, one tile hovered and
  // the focus ring on one.
  std::vector<library::MediaEntry> layered;
  layered.reserve(vector.size());
  QSet<QString> everyKey;
  everyKey.reserve(qsizetype(vector.size()));
  for (const library::MediaEntry& e : vector) {
    library::MediaEntry::Fields f = e.fields();
    f.key = QStringLiteral("c:") + f.key.mid(2);
    f.kind = library::MediaKind::video;
    f.origin = library::MediaOrigin::cloud;
    f.duration = std::chrono::milliseconds(83'000 + 1000 * (everyKey.size() % 4000));
    layered.emplace_back(f);
    everyKey.insert(f.key);
  }
  const library::IndexItemList layeredList(std::move(layered));
  scrollFrames(
      "every layer on", layeredList,
      [&](DesktopMediaGrid& grid) {
        grid.setFavourites(everyKey);
        grid.setCloudBadges(true);
        const_cast<kit::SelectionModel&>(grid.selection())
            .setSelection(everyKey, std::nullopt,
                          layeredList[std::size_t(grid.visibleIndexes().front())].key());
        grid.setFocus();
      },
      [](DesktopMediaGrid& grid) {
        // The pointer rests on a tile while the content moves under it.
        QMouseEvent hover(QEvent::MouseMove, QPointF(60, 700), QPointF(60, 700), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &hover);
      });
  std::printf("tile pictures cut: %d (on the UI thread: %d), kept %d\n", thumbnails.cutCount(),
              thumbnails.cutsOnUiThread(), thumbnails.keptCount());
  // One item a day: a header over every row, the pinned one pushed on every frame.
  const std::size_t days = std::min<std::size_t>(std::size_t(count), 100'000);
  std::vector<library::MediaEntry> daily;
  daily.reserve(days);
  library::TextPacker packer;
  for (std::size_t i = 0; i < days; ++i) {
    const QByteArray key = generated::generatedKey(i).toLatin1();
    const QByteArray name = QByteArray("IMG_") + QByteArray::number(qulonglong(i)) + ".jpg";
    library::MediaEntry::Parts parts;
    parts.key = std::string_view(key.constData(), std::size_t(key.size()));
    parts.name = std::string_view(name.constData(), std::size_t(name.size()));
    parts.takenMs = newest.addDays(-qint64(i)).toMSecsSinceEpoch();
    parts.width = 4000;
    parts.height = 3000;
    daily.push_back(library::MediaEntry::fromParts(parts, packer));
  }
  scrollFrames(
      "one item a day", library::IndexItemList(std::move(daily)),
      [](DesktopMediaGrid& grid) {
        // Headers with their real words: day titles and counts in English.
        new l10n::LocalizationScope(&grid, l10n::appLocalizationDelegates(),
                                    l10n::appSupportedLocales(), l10n::LocaleId{u"en"_qs, {}, {}});
      },
      [](DesktopMediaGrid&) {});
  return 0;
}
