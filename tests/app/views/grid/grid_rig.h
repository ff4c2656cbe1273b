/*
 * Shows a media grid in a real window and lets a test drive it by hand: input, the auto-scroll
 * clock, held keys and pictures all come from objects the test controls. Building the rig fills
 * the grid, swaps in the stepped clock, shows the window and runs one frame, so tile rectangles
 * can be asked for at once. After that, mouse helpers deliver events synchronously and their
 * effect can be read from the selection on the next line. Anything that depends on a new layout or
 * scroll position needs another call of frame() first.
 */
#pragma once

#include "app/core/worker.h"
#include "app/kit/mg/hardware_keyboard.h"
#include "app/kit/mg/selection_model.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/library/images/image_cache.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/rubber_band_region.h"
#include "app/views/grid/tile_thumbnails.h"
#include "tests/app/views/grid/grid_frames.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QVBoxLayout>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

// A grid in a window with English texts, over items whose pictures are one colour each (or
// none, for the keys the source is told to fail), with helpers that send the grid's viewport
// mouse events carrying a chosen time stamp and device.
namespace vellora::views::rig {

// The hue comes from the key's hash, so a test can work out a tile's expected pixel without
// loading it. The remainder keeps the hue in 0 to 359: a hash of 725 gives hue 5. Two keys may
// share a hue.
inline QColor colourOf(const QString& key) {
  return QColor::fromHsv(int(qHash(key) % 360), 200, 220);
}

class ColourPicture final : public images::ImageProvider {
 public:
  ColourPicture(QString key, bool fail) : key_(std::move(key)), fail_(fail) {}
  images::ImageKey key() const override {
    // The suffix gives the failing and the working picture of one item different keys, "k!" and
    // "k", so the result of one is not taken for the other.
    return images::ImageKey::of(key_ + (fail_ ? u"!"_qs : QString()), u"RigPicture"_qs);
  }
  std::unique_ptr<images::ImageProvider> clone() const override {
    return std::make_unique<ColourPicture>(*this);
  }
  QCoro::Task<images::DecodedImage> load(QThreadPool& workers) const override {
    // Members are copied before the work is handed over, so the lambda holds only values and does
    // not touch this provider from a worker thread.
    const QColor colour = colourOf(key_);
    const bool fail = fail_;
    auto making = core::runIn(&workers, [colour, fail] {
      if (fail) throw std::runtime_error("no picture");
      // One colour throughout, so however a tile scales or crops it, a sampled pixel can be
      // compared with colourOf.
      QImage image(300, 200, QImage::Format_RGB32);
      image.fill(colour);
      return std::make_shared<const images::ImageFrames>(images::ImageFrames::still(image));
    });
    co_return co_await std::move(making);
  }

 private:
  QString key_;
  bool fail_;
};

class ColourPictures final : public TileImageSource {
 public:
  std::unique_ptr<images::ImageProvider> thumbnail(const library::MediaEntry& item,
                                                   int) const override {
    return std::make_unique<ColourPicture>(item.key(), failing.contains(item.key()));
  }
  // Read when a provider is made, so a change reaches later requests and not providers already
  // handed out.
  QSet<QString> failing;
};

// A stepped clock for the band's auto-scroll.
class ManualTicker final : public BandTicker {
 public:
  void start() override { active = true; }
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  double now() const override { return time; }
  // Moves the time before ticking, so the callback reads the new now(). One call gives at most one
  // tick, however long the step, and a stopped ticker only gets later.
  void advance(double seconds) {
    time += seconds;
    if (active && onTick) onTick();
  }
  double time = 100;
  bool active = false;
};

// Modifier keys held, as the grid reads them.
class HeldKeys final : public kit::HardwareKeyboard {
 public:
  // Registers itself for its lifetime. The destructor sets null and not an earlier keyboard, so
  // keep one alive at a time.
  HeldKeys() { kit::HardwareKeyboard::setCurrent(this); }
  ~HeldKeys() override { kit::HardwareKeyboard::setCurrent(nullptr); }
  QSet<kit::LogicalKey> logicalKeysPressed() const override { return keys; }
  QSet<kit::LogicalKey> keys;
};

// The condition is asked once more after the loop, so one met in the last pass still counts. It
// must bear being called repeatedly and stay true once met; false means the time ran out.
inline bool spinUntil(const std::function<bool()>& done, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return done();
}

struct GridRig {
  explicit GridRig(library::IndexItemList list, QSize size = QSize(1000, 640),
                   QSet<QString> failing = {})
      : items(list) {
    // Set before the first frame, which may already ask for pictures.
    pictures.failing = std::move(failing);
    new l10n::LocalizationScope(&window, l10n::appLocalizationDelegates(),
                                l10n::appSupportedLocales(), l10n::LocaleId{u"en"_qs, {}, {}});
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&grid);
    // Without day groups the items run on in one block, so one row down is one column count
    // further.
    grid.setGroupByDay(false);
    grid.setItems(std::move(list));
    auto ticking = std::make_unique<ManualTicker>();
    // The band owns the ticker after the move below; this pointer only borrows it.
    ticker = ticking.get();
    grid.rubberBand().setTicker(std::move(ticking));
    window.resize(size);
    window.show();
    frame();
  }
  // The layout made the grid a child of the window, yet it is a member of the rig. Unparenting
  // leaves the rig as its only owner.
  ~GridRig() { grid.setParent(nullptr); }

  void frame() { vellora::views::testing::runGridFrame(grid); }
  QString keyOf(int index) const { return items[std::size_t(index)].key(); }
  // An index without a rectangle gives an empty one, whose centre is the viewport's origin, so
  // bring a tile into view before aiming at it.
  QRectF tile(int index) { return grid.tileRect(index).value_or(QRectF()); }

  // A time of 0 means none was given: the clock then steps by 1 ms. Two plain default clicks on
  // one tile are thus close enough to open it. An explicit time leaves the clock alone.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers modifiers = {}, quint64 time = 0,
             const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
    QWidget* viewport = grid.viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, modifiers, device);
    event.setTimestamp(time ? time : ++clock);
    QApplication::sendEvent(viewport, &event);
  }
  void press(QPointF at, Qt::KeyboardModifiers modifiers = {}, quint64 time = 0,
             Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonPress, at, button, button, modifiers, time);
  }
  void move(QPointF at, Qt::MouseButtons buttons = Qt::LeftButton) {
    mouse(QEvent::MouseMove, at, Qt::NoButton, buttons);
  }
  void release(QPointF at, Qt::KeyboardModifiers modifiers = {}, quint64 time = 0,
               Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers, time);
  }
  void click(QPointF at, Qt::KeyboardModifiers modifiers = {}, quint64 time = 0) {
    press(at, modifiers, time);
    release(at, modifiers, time);
  }
  QSet<QString> keys(std::initializer_list<int> indexes) const {
    QSet<QString> out;
    for (int i : indexes) out.insert(keyOf(i));
    return out;
  }

  // Declaration order matters: the thumbnails refer to the cache and pictures, and the grid to the
  // selection and thumbnails, so each must outlive what follows it.
  library::IndexItemList items;
  QWidget window;
  images::ImageCache cache;
  ColourPictures pictures;
  TileThumbnails thumbnails{cache, pictures};
  kit::SelectionModel selection;
  DesktopMediaGrid grid{selection, thumbnails};
  ManualTicker* ticker = nullptr;
  quint64 clock = 1'000'000;
};

}  // namespace vellora::views::rig
