// The settings dialog opened from a library window: the window's command opens it with the
// window's callbacks, over the real library, preferences files and settings controllers.

#include "app/kit/mg/button.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/settings_layout.h"
#include "app/library/images/image_cache.h"
#include "app/shell/app_settings_holder.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/window/library_window.h"
#include "app/shell/window/window_actions.h"
#include "app/shell/window/window_dialogs.h"
#include "app/shell/window/window_settings_dialog.h"
#include "app/views/grid/tile_thumbnails.h"
#include "app/views/settings/settings_dialog_view.h"
#include "tests/app/shell/window/window_state_rig.h"
#include "tests/app/views/settings/settings_fakes.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace vellora;
using namespace vellora::shell;
using namespace vellora::shell::testing;
using namespace Qt::StringLiterals;
using vellora::testing::await;
using vellora::testing::spinUntil;

namespace {

// Runs pending events, and deletes the pages' replaced columns.
void settle() {
  // With no event loop running, processEvents alone can leave objects passed to deleteLater alive,
  // so their deletion is sent by hand. Four rounds let work posted by one round run in a later
  // one.
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Tiles in one flat colour, made at once.
class FlatPicture final : public images::ImageProvider {
 public:
  explicit FlatPicture(QString key) : key_(std::move(key)) {}
  // The item's key is part of the image key, so two items stay apart in a cache although their
  // pictures look the same.
  images::ImageKey key() const override { return images::ImageKey::of(key_, u"Flat"_qs); }
  std::unique_ptr<images::ImageProvider> clone() const override {
    return std::make_unique<FlatPicture>(*this);
  }
  // Paints the picture in the coroutine itself and leaves the thread pool unused, so a load never
  // waits for a worker.
  QCoro::Task<images::DecodedImage> load(QThreadPool&) const override {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    co_return std::make_shared<const images::ImageFrames>(images::ImageFrames::still(image));
  }

 private:
  QString key_;
};

class FlatPictures final : public views::TileImageSource {
 public:
  // The requested size is ignored: an item has the same image key and the same 16 × 16 picture at
  // every size.
  std::unique_ptr<images::ImageProvider> thumbnail(const library::MediaEntry& item,
                                                   int) const override {
    return std::make_unique<FlatPicture>(item.key());
  }
};

// The path is only text; no folder is made on disk for it.
library::LibraryRoot rootOf(const QString& id, const QString& name) {
  library::LibraryRoot root;
  root.id = id;
  root.path = u"/photos/"_s + name;
  root.displayName = name;
  return root;
}

// Puts the count both on the root's single tree node and in the total, which agree because there
// is one root. A test that adds a root afterwards has to set its node and the total itself if it
// needs them.
views::SidebarState sidebarWith(const library::LibraryRoot& root, int count) {
  views::SidebarState sidebar;
  sidebar.roots = {root};
  sidebar.rootsLoaded = true;
  library::FolderTreeNode node;
  node.entry = {root.id, root.displayName, count};
  sidebar.folderTree.push_back(node);
  sidebar.totalCount = count;
  return sidebar;
}

// The labels of a row, joined.
QString textsOf(QWidget* row) {
  // A null row gives an empty string, so a polling test can pass the result of find() before the
  // row exists.
  QStringList texts;
  if (row) {
    for (QLabel* label : row->findChildren<QLabel*>()) texts << label->text();
  }
  return texts.join(u'|');
}

class WindowSettingsTest : public ::testing::Test {
 protected:
  // The settings are loaded and the real dialogs handed to the rig before open() asks the rig for
  // its services.
  WindowSettingsTest() {
    holder->add(AppSettingsRefreshRequested{});
    spinUntil([&] { return holder->state().status == AppStateStatus::loaded; });
    r.realDialogs = &dialogs;
    r.window->resize(1280, 800);
    r.window->show();
  }
  ~WindowSettingsTest() override {
    // Open dialogs are finished while the window still exists, then settle() runs what they
    // posted. The loop handles no events between rounds, so it relies on finish() taking the layer
    // off topModal at once.
    if (window) {
      while (kit::OverlayLayer* top = kit::OverlayHost::of(window)->topModal()) top->finish();
      settle();
    }
    delete window;
  }

  // Returns the same object that the window member owns, so the reference is dead once a test
  // deletes the window. Preferences are loaded by then, which the first test needs to read its
  // starting zoom step.
  LibraryWindow& open() {
    window = new LibraryWindow(r.services(), thumbnails, {}, nullptr, r.window.get());
    window->resize(1280, 800);
    window->show();
    QApplication::setActiveWindow(r.window.get());
    EXPECT_TRUE(spinUntil([&] { return window->state().preferencesLoaded(); }));
    return *window;
  }
  QList<views::SettingsDialogView*> views() const {
    return window ? window->findChildren<views::SettingsDialogView*>()
                  : QList<views::SettingsDialogView*>();
  }
  // The shown widget with that key.
  template <typename W = QWidget>
  W* find(const QString& key) const {
    // Pages may keep hidden widgets with the same name, so the first one not hidden below the
    // window is taken. isVisibleTo ignores whether the window itself is on screen.
    for (W* widget : window->findChildren<W*>(key)) {
      if (widget->isVisibleTo(window)) return widget;
    }
    return nullptr;
  }

  // The order matters here too: dialogs is built over the repository, lock and holder, and lock
  // over idle, so each is declared after what it uses and destroyed before it. The repository and
  // the holder come from two calls on the same settingsFile.
  WindowStateRig r;
  vellora::testing::SettingsRig settingsFile;
  std::unique_ptr<vellora::testing::FlakySettingsRepository> repository = settingsFile.repository();
  std::unique_ptr<AppSettingsHolder> holder =
      std::make_unique<AppSettingsHolder>(settingsFile.repository());
  // Idle time follows the rig's manual timers, and no test here moves them, so a slow run cannot
  // count as idling.
  views::IdleTimer idle{r.rig.manualTimers};
  views::HiddenLockController lock{std::make_shared<vellora::testing::ConfirmingAuthenticator>(),
                                   idle, r.rig.desktopPreferences};
  WindowDialogsOver dialogs{r.cloud, std::make_unique<WindowSettingsDialog>(WindowSettingsServices{
                                         *repository, r.rig.desktopPreferences, *r.rig.service,
                                         *r.rig.cache, r.rig.downloads, lock, *holder, r.toasts,
                                         r.sidebar, views::SettingsAccountInputs{}})};
  images::ImageCache cache;
  FlatPictures pictures;
  views::TileThumbnails thumbnails{cache, pictures};
  LibraryWindow* window = nullptr;
};

TEST_F(WindowSettingsTest, TheSettingsKeyOpensOneDialogAndItsTileSizeZoomsTheWindow) {
  LibraryWindow& w = open();
  ASSERT_EQ(w.state().zoomStep(), 2);
  QTest::keyClick(w.mainArea(), Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return views().size() == 1; }));
  views::SettingsDialogView* view = views().front();
  EXPECT_EQ(view->layout()->selectedId(), u"appearance"_s);

  // A second request while it is open opens nothing.
  openSettings(w.state(), WindowSettingsSection::account);
  // Gives a second dialog time to appear; counting straight after the request could pass too
  // early.
  settle();
  EXPECT_EQ(views().size(), 1);

  await(view->dialog().selectSection(u"gallery"_s));
  // The saved value is empty until the page has read the preferences, and the edit below starts
  // from what was read.
  ASSERT_TRUE(spinUntil([&] { return view->dialog().gallery().state().saved.has_value(); }));
  EXPECT_EQ(view->dialog().gallery().state().saved->zoomStep, 2);
  view->dialog().gallery().edit([](views::GallerySettings v) {
    v.zoomStep = 4;
    return v;
  });
  settle();
  auto* update = find<kit::MgButton>(u"settings-update"_s);
  ASSERT_NE(update, nullptr);
  // The button must accept a press before the click, or a failure further down would look like a
  // zoom fault.
  ASSERT_TRUE(update->hasPress());
  QTest::mouseClick(update, Qt::LeftButton);
  // The press has two effects, checked in turn: the open window's zoom goes from 2 to 4, and the
  // tile size for step 4 is stored as the text "320.0".
  ASSERT_TRUE(spinUntil([&] { return w.state().zoomStep() == 4; }));
  EXPECT_TRUE(spinUntil([&] { return r.stored(DesktopPreferences::kTileSize) == u"320.0"_s; }));
}

TEST_F(WindowSettingsTest, TheFoldersPageListsTheSidebarsRootsAndFollowsThem) {
  LibraryWindow& w = open();
  r.sidebar.publish(sidebarWith(rootOf(u"r1"_s, u"Pictures"_s), 7));
  openSettings(w.state(), WindowSettingsSection::appearance);
  ASSERT_TRUE(spinUntil([&] { return views().size() == 1; }));
  views::SettingsDialogView* view = views().front();
  await(view->dialog().selectSection(u"folders"_s));
  settle();
  QWidget* row = find(u"settings-folder-r1"_s);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(textsOf(row).contains(u"7 items"_s)) << textsOf(row).toStdString();

  // A second root in the sidebar's state shows on the open page.
  views::SidebarState two = sidebarWith(rootOf(u"r1"_s, u"Pictures"_s), 7);
  // Only the list of roots grows: r2 gets no tree node and the total stays 7, so its row has to
  // come from the roots.
  two.roots.push_back(rootOf(u"r2"_s, u"Phone"_s));
  r.sidebar.publish(two);
  settle();
  EXPECT_NE(find(u"settings-folder-r2"_s), nullptr);
  auto* rescan = find<kit::MgButton>(u"settings-folders-rescan"_s);
  ASSERT_NE(rescan, nullptr);
  EXPECT_TRUE(rescan->hasPress());
}

TEST_F(WindowSettingsTest, NothingOpensOverAnotherModalAndAWindowClosedUnderTheDialogIsSafe) {
  LibraryWindow& w = open();
  // Another modal dialog first: the settings stay closed.
  auto other = kit::showConfirmDialog(w.state().hostContext(), u"Go"_s, u"Sure?"_s, u"Title"_s);
  settle();
  // Without this check the test could pass with no modal open, and would prove nothing about the
  // refusal.
  ASSERT_NE(kit::OverlayHost::of(window)->topModal(), nullptr);
  openSettings(w.state(), WindowSettingsSection::appearance);
  settle();
  EXPECT_TRUE(views().isEmpty());
  while (kit::OverlayLayer* top = kit::OverlayHost::of(window)->topModal()) top->finish();
  settle();

  // The same request now succeeds, which shows that the other modal was what held it back.
  openSettings(w.state(), WindowSettingsSection::appearance);
  ASSERT_TRUE(spinUntil([&] { return views().size() == 1; }));
  // The dialog is still open here, and its services live on in the fixture. Clearing the pointer
  // keeps the destructor from deleting the window twice, and settle() then runs events left behind
  // by the dialog, where a callback into the dead window would show up.
  delete window;
  window = nullptr;
  settle();
  SUCCEED();
}

TEST_F(WindowSettingsTest, TheGalleryClearsTheLibrarysFilledCacheAndSetsItsLimit) {
  // Filled before the window opens; 300,000 bytes is enough for the usage row to read in KB.
  await(r.rig.cache->write(u"f:3fa0000000000000000000000000000a"_s, 512, QByteArray(300'000, 'x')));
  LibraryWindow& w = open();
  openSettings(w.state(), WindowSettingsSection::appearance);
  ASSERT_TRUE(spinUntil([&] { return views().size() == 1; }));
  views::SettingsDialogView* view = views().front();
  await(view->dialog().selectSection(u"gallery"_s));
  ASSERT_TRUE(
      spinUntil([&] { return textsOf(find(u"settings-cache-usage"_s)).contains(u"KB"_s); }));
  const QString filled = textsOf(find(u"settings-cache-usage"_s));

  auto* clear = find<kit::MgButton>(u"settings-cache-clear"_s);
  ASSERT_NE(clear, nullptr);
  QTest::mouseClick(clear, Qt::LeftButton);
  // A missing row would also lack "KB", so the clear button has to be there and take presses again
  // as well.
  ASSERT_TRUE(spinUntil([&] {
    const QString now = textsOf(find(u"settings-cache-usage"_s));
    return !now.contains(u"KB"_s) && now != filled &&
           find<kit::MgButton>(u"settings-cache-clear"_s)->hasPress();
  })) << textsOf(find(u"settings-cache-usage"_s)).toStdString();
  // Asks the cache itself, since the row alone would only show what the page believes.
  EXPECT_EQ(await(r.rig.cache->totalBytes()), 0);

  view->dialog().gallery().edit([](views::GallerySettings v) {
    v.cacheLimitMb = 5000;
    return v;
  });
  settle();
  QTest::mouseClick(find<kit::MgButton>(u"settings-update"_s), Qt::LeftButton);
  // The limit is counted in decimal megabytes: 5000 × 1,000,000 is 5,000,000,000 bytes, too large
  // for a 32-bit integer. The stored preference stays in megabytes.
  ASSERT_TRUE(spinUntil([&] { return r.rig.cache->limitBytes() == 5'000'000'000LL; }));
  EXPECT_EQ(await(r.rig.desktopPreferences.thumbnailCacheLimitMb()), 5000);
}

}  // namespace
