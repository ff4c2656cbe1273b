/*
 * Drives selection through the window's state and checks that the inspector's rows and summary and
 * the status bar's leading texts follow it. A test calls openOver first: it writes the pictures,
 * lets the scanner fill the index, and then publishes the sidebar and view states by hand.
 * Expected sizes come from the files on disk and keys from the index, so nothing depends on how
 * many bytes the JPEG encoder makes. Panel values that arrive later are awaited with spinUntil,
 * while the status bar's size also needs the rig's manual timers moved on.
 */
#include "app/kit/mg/inspector_property.h"
#include "app/kit/mg/interactive.h"
#include "app/l10n/number_format.h"
#include "app/library/images/image_cache.h"
#include "app/library/images/library_image_source.h"
#include "app/shell/window/library_window.h"
#include "app/shell/window/window_actions.h"
#include "app/shell/window/window_inspector_part.h"
#include "app/views/grid/tile_thumbnails.h"
#include "app/views/inspector/inspector_library.h"
#include "app/views/inspector/inspector_panel.h"
#include "app/views/inspector/library_status_bar.h"
#include "tests/app/library/tree_fixture.h"
#include "tests/app/shell/window/window_state_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QTest>

// The library window's inspector and status bar over a real library: a folder of generated
// JPEGs added through the window and indexed by the real scanner.

using namespace vellora;
using namespace vellora::shell;
using namespace vellora::shell::testing;
using namespace Qt::StringLiterals;
using vellora::testing::await;
using vellora::testing::spinUntil;

namespace {

QByteArray jpegOf(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 95);
  return bytes;
}

// Formats in "en", the language of the other expected texts, such as "3 items".
QString sizeText(qint64 bytes) {
  return l10n::formatByteSize(bytes, nullptr, u"en");
}

class WindowInspectorTest : public ::testing::Test {
 protected:
  WindowInspectorTest() {
    r.window->resize(1400, 800);
    r.window->show();
  }
  // The window goes before the members it was built over, since they are destroyed after this
  // body. A test that never opened one deletes a null pointer, which does nothing.
  ~WindowInspectorTest() override { delete window; }

  // A window whose inspector and status bar read the rig's library, showing the folder of
  // `files` once the scanner indexed it.
  void openOver(const QStringList& files) {
    await(r.rig.service->start());
    await(r.index.ready());
    // The width tells the files apart: a.jpg, b.jpg and c.jpg are 400, 600 and 800 wide. The hue
    // stays within Qt's limit of 359 for up to nine files.
    for (int i = 0; i < files.size(); ++i) {
      tree.write(u"Trip/"_s + files[i],
                 jpegOf(400 + 200 * i, 300, QColor::fromHsv(40 * i, 90, 200)));
    }
    // Set before addFolder runs, because this is the folder the picker will answer with.
    r.picker.answer = tree.abs(u"Trip"_s);
    LibraryWindowParts parts;
    useInspectorParts(parts, {.library = &library});
    window = new LibraryWindow(r.services(), thumbnails, std::move(parts), nullptr, r.window.get());
    window->resize(1400, 800);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return window->state().preferencesLoaded(); }));
    windowActions(window->state()).addFolder();
    // Waits for the exact count, so that a half-finished scan is not copied into the view below.
    ASSERT_TRUE(spinUntil(
        [&] { return r.index.state().items().size() == std::size_t(files.size()); }, 20000));
    views::SidebarState sidebar;
    sidebar.roots = r.rig.roots.currentRoots();
    sidebar.rootsLoaded = true;
    r.sidebar.publish(sidebar);
    views::LibraryViewState view;
    view.section = window->state().navigation().currentSection();
    view.items = views::SectionItems(r.index.state().items());
    view.loaded = true;
    view.complete = true;
    r.publishView(view);
    // Builds at once, so the panel and the bar can be looked up as soon as openOver returns.
    window->build();
  }
  views::InspectorPanel* panel() const {
    return window->findChild<views::InspectorPanel*>(u"window-inspector-body"_s);
  }
  views::LibraryStatusBar* statusBar() const {
    return window->findChild<views::LibraryStatusBar*>(u"window-status-bar"_s);
  }
  // An absent row and a row with an empty value both give an empty string, which lets a test poll
  // for a row that is still to come.
  QString rowValue(const QString& label) const {
    for (const auto& [l, v] : panel()->shownRows()) {
      if (l == label) return v;
    }
    return {};
  }
  qint64 fileSize(const QString& name) const {
    return QFileInfo(tree.abs(u"Trip/"_s + name)).size();
  }
  QString keyOf(const QString& name) const {
    for (const library::MediaEntry& item : r.index.state().items()) {
      if (item.name() == name) return item.key();
    }
    return {};
  }

  // The order matters: library and pictures are built from the rig, tiles from pictures, and
  // thumbnails from cache and tiles. Destruction runs the other way round.
  WindowStateRig r;
  vellora::library::testing::Tree tree;
  views::IndexInspectorLibrary library{r.rig.locator, r.rig.libraryDb};
  images::ImageCache cache;
  images::LibraryImageSource pictures{*r.rig.queue, r.rig.locator, r.rig.media};
  views::LibraryTileImages tiles{pictures};
  views::TileThumbnails thumbnails{cache, tiles};
  LibraryWindow* window = nullptr;
};

TEST_F(WindowInspectorTest, SelectingFillsTheInspectorAndTheStatusBarFromTheLibrary) {
  openOver({u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s});
  ASSERT_NE(panel(), nullptr);
  ASSERT_NE(statusBar(), nullptr);
  const qint64 all = fileSize(u"a.jpg"_s) + fileSize(u"b.jpg"_s) + fileSize(u"c.jpg"_s);

  // Nothing selected: the folder's title, count and size; the bar has the view's count.
  EXPECT_TRUE(spinUntil([&] {
    return panel()->summaryText() == u"Trip · 3 items · "_s + sizeText(all);
  })) << panel()->summaryText().toStdString();
  EXPECT_EQ(statusBar()->leadingTexts(), QStringList{u"3 items"_s});

  // One item: its rows from the index; the bar counts it, then adds its size once the delay
  // has passed.
  const QString b = keyOf(u"b.jpg"_s);
  window->state().selection().setSelection({b}, b, b);
  // The name is expected at once, without spinning; the Folder row is awaited before the remaining
  // rows are read.
  EXPECT_EQ(rowValue(u"File"_s), u"b.jpg"_s);
  ASSERT_TRUE(spinUntil([&] { return !rowValue(u"Folder"_s).isEmpty(); }));
  EXPECT_EQ(rowValue(u"Size"_s), sizeText(fileSize(u"b.jpg"_s)));
  EXPECT_EQ(rowValue(u"Folder"_s), u"Trip"_s);
  // b.jpg is the second file, so its width is 400 + 200 = 600; 600 × 300 is 180,000 pixels, or
  // 0.18 MP, shown as 0.2.
  EXPECT_EQ(rowValue(u"Dimensions"_s), u"600 × 300 · 0.2 MP"_s);
  EXPECT_EQ(rowValue(u"Where it is"_s), u"On this computer"_s);
  EXPECT_EQ(statusBar()->leadingTexts(), (QStringList{u"1 selected"_s, u"3 items"_s}));
  // Until the manual timers move, the bar shows the bare count checked above.
  r.rig.manualTimers.advanceMs(200);
  EXPECT_TRUE(spinUntil([&] {
    return statusBar()->leadingTexts().value(0) ==
           u"1 selected · "_s + sizeText(fileSize(u"b.jpg"_s));
  })) << statusBar()->leadingTexts().join(u'|').toStdString();

  // Two items: the summary and the bar both reach their total.
  const QString a = keyOf(u"a.jpg"_s);
  window->state().selection().setSelection({a, b}, a, b);
  const QString two = sizeText(fileSize(u"a.jpg"_s) + fileSize(u"b.jpg"_s));
  EXPECT_TRUE(spinUntil([&] { return panel()->summaryText() == u"2 items selected · "_s + two; }))
      << panel()->summaryText().toStdString();
  EXPECT_EQ(statusBar()->leadingTexts().value(0), u"2 selected"_s);
  r.rig.manualTimers.advanceMs(200);
  EXPECT_TRUE(
      spinUntil([&] { return statusBar()->leadingTexts().value(0) == u"2 selected · "_s + two; }));

  // Tapping the file name reveals the file through the window's actions.
  window->state().selection().setSelection({b}, b, b);
  ASSERT_TRUE(spinUntil([&] { return !rowValue(u"Folder"_s).isEmpty(); }));
  auto* file = panel()->findChild<kit::InspectorProperty*>(u"inspector-file-name"_s);
  ASSERT_TRUE(file && file->link());
  QTest::mouseClick(file->link(), Qt::LeftButton);
  // The rig's call log is expected to hold only the first four characters of the key.
  EXPECT_TRUE(r.calls.lines.contains(u"reveal "_s + b.left(4)));
}

}  // namespace
