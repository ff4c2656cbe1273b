#pragma once

#include "app/core/clock.h"
#include "app/core/worker.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/images/display_size.h"
#include "app/library/images/image_cache.h"
#include "app/library/images/viewer_image_source.h"
#include "app/library/index_item_list.h"
#include "app/library/media_entry.h"
#include "app/views/viewer/viewer_view.h"
#include "tests/support/english_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace vellora::testing::viewer {

using library::MediaEntry;
using library::MediaKind;
using library::MediaOrigin;

// Which pictures were decoded, and on which threads.
struct DecodeLog {
  // Needed because note() runs on the decoding workers while a test may be calling has() on the UI
  // thread.
  QMutex mutex;
  std::vector<QString> names;
  int onUiThread = 0;

  void note(const QString& name) {
    QMutexLocker lock(&mutex);
    names.push_back(name);
    // The UI thread is taken to be the one the application object lives on, so that object must
    // exist before anything is decoded.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++onUiThread;
  }
  bool has(const QString& name) {
    QMutexLocker lock(&mutex);
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

// A JPEG file decoded at a pixel size on the cache's workers; `fails` throws instead.
class JpegImage final : public images::ImageProvider {
 public:
  JpegImage(std::shared_ptr<DecodeLog> log, QString path, QSize size, bool fails = false)
      : log_(std::move(log)), path_(std::move(path)), size_(size), fails_(fails) {}
  // The pixel size is part of the key, so a thumbnail and a display image of the same file are
  // separate cache entries.
  images::ImageKey key() const override {
    const QString text = u"Jpeg("_qs + path_ + QStringLiteral(" ") +
                         QString::number(size_.width()) + QStringLiteral("x") +
                         QString::number(size_.height()) + u')';
    return images::ImageKey::of(text, text);
  }
  std::unique_ptr<images::ImageProvider> clone() const override {
    return std::make_unique<JpegImage>(*this);
  }
  // The fields are copied into locals first, so the work on the pool does not touch this provider,
  // which may be gone before the decode ends.
  QCoro::Task<images::DecodedImage> load(QThreadPool& workers) const override {
    const auto log = log_;
    const QString path = path_;
    const QSize size = size_;
    const bool fails = fails_;
    auto decoding = core::runIn(&workers, [log, path, size, fails] {
      // Logged before the failure is thrown, so failed attempts show up in the log as well.
      log->note(QFileInfo(path).fileName());
      if (fails) throw std::runtime_error("sem conexão");
      QImageReader reader(path);
      // The size comes from the file header, and the scaled size has to be set before read() for
      // it to take effect.
      reader.setScaledSize(images::fitDecodeSize(reader.size(), size));
      return std::make_shared<const images::ImageFrames>(images::ImageFrames::still(reader.read()));
    });
    images::DecodedImage image = co_await std::move(decoding);
    co_return image;
  }

 private:
  std::shared_ptr<DecodeLog> log_;
  QString path_;
  QSize size_;
  bool fails_;
};

// Item pictures from generated JPEG files named "<n>.jpg" after the item's number.
class JpegImageSource final : public images::ViewerImageSource {
 public:
  JpegImageSource(QString dir, std::shared_ptr<DecodeLog> log) : dir_(std::move(dir)), log_(log) {}

  std::set<QString> failingDisplays;  // item keys whose display image fails

  // Drops the two-character prefix and parses the rest as hexadecimal: the key of item 10 ends in
  // "a" and leads to "10.jpg". Both the "f:" and the "c:" prefix have that length, so cloud items
  // resolve too.
  QString pathOf(const MediaEntry& entry) const {
    return dir_ + u'/' + QString::number(entry.key().mid(2).toInt(nullptr, 16)) +
           QStringLiteral(".jpg");
  }
  std::unique_ptr<images::ImageProvider> thumbnail(const MediaEntry& entry,
                                                   int pixelSize) const override {
    return std::make_unique<JpegImage>(log_, pathOf(entry), QSize(pixelSize, pixelSize));
  }
  // The target size comes from the entry's recorded width and height, not from the file. Whether
  // the provider fails is decided here, so later changes to failingDisplays do not affect it.
  std::unique_ptr<images::ImageProvider> displayImage(const MediaEntry& entry, QSizeF box,
                                                      double ratio) const override {
    const QSize size = images::displayPixelSize(entry.width(), entry.height(), box, ratio);
    return std::make_unique<JpegImage>(log_, pathOf(entry), size,
                                       failingDisplays.count(entry.key()) > 0);
  }

 private:
  QString dir_;
  std::shared_ptr<DecodeLog> log_;
};

// Writes `count` JPEGs "0.jpg" … of `size`, each a gradient of its own hue.
inline void writeJpegs(const QString& dir, int count, QSize size = {1200, 800}) {
  for (int i = 0; i < count; ++i) {
    QImage image(size, QImage::Format_RGB32);
    // Steps of 47 degrees keep neighbouring files clearly different in colour; number 8 wraps
    // round from 376 to 16.
    const QColor hue = QColor::fromHsv((i * 47) % 360, 160, 220);
    for (int y = 0; y < size.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      // The factor runs from 100, the unchanged colour, at the top to 179 in the last of 800 rows,
      // so the rows of one picture differ too.
      const QColor row = hue.darker(100 + y * 80 / size.height());
      for (int x = 0; x < size.width(); ++x) line[x] = row.rgb();
    }
    image.save(dir + u'/' + QString::number(i) + QStringLiteral(".jpg"), "JPG", 85);
  }
}

inline QString itemKey(int number) {
  return QStringLiteral("f:%1").arg(number, 32, 16, QChar(u'0'));
}

// Width and height match the default size of writeJpegs(), so the recorded and the real dimensions
// agree unless a test asks for another size. Each number is taken one hour before the previous
// one: item 0 at 9:30, item 2 at 7:30, so ascending numbers run from newest to oldest.
inline MediaEntry item(int number, MediaKind kind = MediaKind::image,
                       MediaOrigin origin = MediaOrigin::device, QString name = {}) {
  MediaEntry::Fields fields;
  fields.key = origin == MediaOrigin::cloud
                   ? QStringLiteral("c:%1").arg(number, 32, 16, QChar(u'0'))
                   : itemKey(number);
  if (origin == MediaOrigin::cloud) fields.contentId = fields.key.mid(2);
  fields.kind = kind;
  fields.origin = origin;
  fields.width = 1200;
  fields.height = 800;
  fields.takenTime = QDateTime(QDate(2026, 3, 14), QTime(9, 30)).addSecs(-3600 * number);
  fields.name = name.isEmpty() ? QStringLiteral("IMG_%1.%2")
                                     .arg(number, 4, 10, QChar(u'0'))
                                     .arg(kind == MediaKind::video ? u"mp4"_qs : u"jpg"_qs)
                               : name;
  return MediaEntry(fields);
}

inline std::vector<MediaEntry> photos(int count) {
  std::vector<MediaEntry> list;
  for (int i = 0; i < count; ++i) list.push_back(item(i));
  return list;
}

inline views::SectionItems sectionOf(std::vector<MediaEntry> list) {
  return views::SectionItems(library::IndexItemList(std::move(list)));
}

// The library window as the viewer sees it: it keeps the open item's index in step with the
// list, records closes and escapes, and hands the viewer new inputs after each change.
struct FakeWindow {
  // Member order matters. The viewer is declared last and so is destroyed first, while the cache,
  // source and timers it points to still exist. It is also a child of the root window, which would
  // delete it a second time if it went first.
  EnglishRoot root;
  core::ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(12, 0))};
  kit::ManualTimerScheduler timers{clock};
  images::ImageCache cache;
  std::shared_ptr<DecodeLog> log = std::make_shared<DecodeLog>();
  QTemporaryDir dir;
  JpegImageSource source{dir.path(), log};

  std::vector<MediaEntry> list;
  int index = 0;
  int closes = 0;
  int escapes = 0;
  bool detailsShown = false;
  std::set<QString> favourites;
  std::vector<int> indexChanges;
  std::vector<QString> revealed;
  // Not owned: it points to the controller most recently made for a viewer, which holds it, and
  // stays null when real video slots are used.
  views::StandInVideoController* video = nullptr;
  // Real video parts when set; else the stand-in controller above.
  views::ViewerVideoSlots videoSlots;
  std::unique_ptr<views::ViewerView> viewer;

  FakeWindow() { root.window.resize(1000, 700); }

  // Collects the current state into new inputs for the viewer. The callbacks capture this window
  // by pointer, so it must stay in place for as long as a viewer uses them.
  views::ViewerPage page() {
    views::ViewerPage p;
    p.items = sectionOf(list);
    p.index = index;
    p.imageSource = &source;
    p.imageCache = &cache;
    p.referenceTime = QDateTime(QDate(2026, 3, 14), QTime(12, 0));
    p.onIndexChanged = [this](int i) {
      indexChanges.push_back(i);
      // An index outside the list is still recorded in indexChanges, but it neither moves the
      // window nor triggers a rebuild.
      if (i < 0 || i >= int(list.size())) return;
      index = i;
      rebuild();
    };
    p.onClose = [this] { ++closes; };
    p.onEscape = [this] { ++escapes; };
    if (videoSlots.makeController) {
      p.video = videoSlots;
    } else {
      p.video.makeController = [this] {
        auto controller = std::make_unique<views::StandInVideoController>();
        video = controller.get();
        return controller;
      };
    }
    p.actions.isFavourite = [this](const MediaEntry& e) { return favourites.count(e.key()) > 0; };
    p.actions.setFavourite = [this](const MediaEntry& e, bool on) {
      if (on)
        favourites.insert(e.key());
      else
        favourites.erase(e.key());
      // The viewer learns of the new favourite state only through fresh inputs, so the set is
      // changed first and the page rebuilt after it.
      rebuild();
    };
    p.actions.isLocallyAvailable = [](const MediaEntry& e) {
      return e.origin() != MediaOrigin::cloud;
    };
    p.actions.reveal = [this](const MediaEntry& e) { revealed.push_back(e.key()); };
    p.detailsShown = detailsShown;
    p.toggleDetails = [this] {
      detailsShown = !detailsShown;
      rebuild();
    };
    p.timers = &timers;
    return p;
  }

  void open(std::vector<MediaEntry> items, int at) {
    // The list and the index are set before page() is called, because it reads both.
    list = std::move(items);
    index = at;
    viewer = std::make_unique<views::ViewerView>(page(), &root.window);
    viewer->setGeometry(0, 0, 1000, 700);
    root.window.show();
    viewer->show();
    QCoreApplication::processEvents();
  }

  void rebuild() {
    if (viewer) viewer->setPage(page());
  }

  // A new list: the open item keeps its place by key, else the item now at its position.
  void setList(std::vector<MediaEntry> items) {
    // The key is copied out before the list is replaced. An empty list has no entry to read, so
    // the key stays empty.
    const QString open = list.empty() ? QString() : list[std::size_t(index)].key();
    list = std::move(items);
    int found = -1;
    for (int i = 0; i < int(list.size()); ++i) {
      // The loop runs on after a match, so if a key occurs twice the last position wins.
      if (list[std::size_t(i)].key() == open) found = i;
    }
    if (list.empty()) {
      viewer.reset();
      return;
    }
    // If the open item is gone, the index stays and is only pulled back into range: with the last
    // of four items removed, min(3, 2) opens item 2.
    index = found >= 0 ? found : std::min(index, int(list.size()) - 1);
    rebuild();
  }

  // Valid only while a viewer exists, so not before open() or after setList() with an empty list.
  views::QfPhotoViewer* strip() const { return viewer->photoViewer(); }
};

}  // namespace vellora::testing::viewer
